import QtQuick
import UKT 1.0
import Thalox 1.0

// Placeholder of the settings group's page.
Item {
    implicitWidth: 400
    implicitHeight: 300
    XHead {
        width: parent.width
        xtext: qsTrId("CameraOSDInfo")
    }
}
