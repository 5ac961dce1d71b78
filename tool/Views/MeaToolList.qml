import QtQuick
import UKT 1.0
import Thalox 1.0

// Placeholder of the measuring-tool bar.
Item {
    implicitWidth: 40
    implicitHeight: 300
}
