import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Placeholder of the view; its content comes with the device side.
XPopup {
    id: view
    objectName: "DeviceChart"
    xtitle: qsTrId("DeviceChart")
    xinterWidth: 800
    xinterHeight: 500
    onClicked: (ok) => view.close()

    XText {
        anchors.centerIn: parent
        text: qsTrId("DeviceChart")
    }
}
