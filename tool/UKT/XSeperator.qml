import QtQuick
import UKT

Rectangle {
    implicitWidth: 1
    implicitHeight: 1
    color: XTheme.border_color
}
