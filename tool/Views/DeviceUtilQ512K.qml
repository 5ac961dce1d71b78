import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The detector-bias dialog: the bias report and the voltage offset.
XPopup {
    id: view
    objectName: "DeviceUtilQ512K"
    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_util: gbl_deviceManager.utilQ512K

    visible: true
    xtitle: "Q512K"
    xinterWidth: 600
    xinterHeight: 320
    onClicked: (ok) => view.close()
    // However the dialog closes (Escape too), the utility's login ends with it.
    onClosed: gbl_util.free()
    onOpened: {
        view.xtitle = "Q512K: " + gbl_util.deviceId
        volOffset.init(gbl_util.volOffset)
    }

    Column {
        spacing: 4

        TextArea {
            objectName: "utilQ512K_info"
            width: 600
            height: 220
            readOnly: true
            textFormat: TextEdit.PlainText
            text: view.gbl_util.fpaInfo
            color: XTheme.text_color
            font.pixelSize: XTheme.font_size
            background: Rectangle {
                color: XTheme.background_color_base
                border.color: XTheme.border_color
            }
        }
        Item {
            width: 600
            height: 50
            XInputFloat {
                id: volOffset
                objectName: "utilQ512K_volOffset"
                anchors.verticalCenter: parent.verticalCenter
                xname: qsTrId("VolOffset")
                xformat: 3
                xpanelNameWidth: 120
                xpanelValueWidth: 200
            }
            XButton {
                objectName: "utilQ512K_set"
                x: 400
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("Set")
                onClicked: {
                    view.gbl_util.volOffset = volOffset.xvalue
                    view.gbl_util.applyVolOffset()
                }
            }
        }
    }
}
