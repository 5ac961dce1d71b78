import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The resolution-mode dialog: temperatures, the camera's modes, switching and reboot.
XPopup {
    id: view
    objectName: "DeviceUtilDMV"
    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_util: gbl_deviceManager.utilDMV

    visible: true
    xtitle: "DMV"
    xinterWidth: 410
    xinterHeight: 450
    onClicked: (ok) => view.close()
    // However the dialog closes (Escape too), the utility's login ends with it.
    onClosed: gbl_util.free()
    onOpened: view.xtitle = "DMV: " + gbl_util.deviceId

    // Column widths of 1 or more are pixels; the fractions share the rest.
    function columnWidths(widths, total) {
        var fixed = 0
        var shares = 0
        for (var i = 0; i < widths.length; ++i) {
            if (widths[i] >= 1)
                fixed += widths[i]
            else
                shares += widths[i]
        }
        var room = Math.max(0, total - fixed)
        return widths.map(w => w >= 1 ? w : (shares > 0 ? room * w / shares : 0))
    }

    Column {
        spacing: 4

        XText {
            objectName: "utilDMV_workTemp"
            width: 400
            height: 50
            text: view.gbl_util.workTemp
        }
        XListView {
            id: list
            objectName: "utilDMV_list"
            width: 400
            height: 300
            model: view.gbl_util.resList
            xcolumnNameArray: ["", qsTrId("Width"), qsTrId("Height"), qsTrId("Fps")]
            xcolumnWidthArray: view.columnWidths([50, 0.2, 0.2, 0.2], width)
            delegate: XListRow {
                required property int index
                required property var modelData
                xview: list
                xrow: index
                height: 30

                Item {
                    Rectangle {
                        objectName: "utilDMV_current"
                        width: 10
                        height: 30
                        color: "#00ff00"
                        visible: index === view.gbl_util.resIndex
                    }
                    XText {
                        x: 14
                        height: parent.height
                        text: index + 1
                    }
                }
                XListCellText { xtext: modelData.width }
                XListCellText { xtext: modelData.height }
                XListCellText { xtext: modelData.fpsNum + "/" + modelData.fpsDen }
            }
        }
        XGrid {
            width: 400
            height: 40
            rows: 1
            columns: 2
            columnWidthArray: [0.5, 0.5]
            unitMargin: 5
            XButton {
                objectName: "utilDMV_setResIndex"
                text: qsTrId("SetResIndex")
                onClicked: {
                    if (list.xcurrentRow >= 0)
                        view.gbl_util.applyResIndex(list.xcurrentRow)
                }
            }
            XButton {
                objectName: "utilDMV_reboot"
                text: qsTrId("Reboot")
                onClicked: view.gbl_util.applyReboot()
            }
        }
    }
}
