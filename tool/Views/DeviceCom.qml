import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// A local bad-pixel list: points added and deleted, loaded and saved as ".bad".
XPopup {
    id: view
    objectName: "DeviceCom"
    xtitle: qsTrId("DeviceCom")
    xinterWidth: 636
    xinterHeight: 450
    visible: true

    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_deviceConfiger: gbl_deviceManager ? gbl_deviceManager.deviceConfiger : null
    property var gbl_comEditor: gbl_deviceManager ? gbl_deviceManager.comEditor : null
    property var gbl_pointList: gbl_comEditor ? gbl_comEditor.pointList : null
    property CComPoint m_point: CComPoint {}

    function fn_openBad(fn) {
        var r = gbl_comEditor.load(fn)
        if (r === 0) {
            rowDeviceId.init(gbl_comEditor.deviceId)
            rowDataWidth.init(gbl_comEditor.deviceWidth)
            rowDataHeight.init(gbl_comEditor.deviceHeight)
        } else {
            App.notifyResult(qsTrId("OpenFile"), r, XTheme.fn_url2os(fn))
        }
        return r
    }
    function fn_saveBad(fn) {
        gbl_comEditor.deviceId = rowDeviceId.xvalue
        gbl_comEditor.deviceWidth = rowDataWidth.xvalue
        gbl_comEditor.deviceHeight = rowDataHeight.xvalue
        var r = gbl_comEditor.save(fn)
        App.notifyResult(qsTrId("SaveFile"), r, r < 0 ? XTheme.fn_url2os(fn) : "")
        return r
    }

    onClicked: (ok) => view.close()
    Component.onCompleted: {
        if (gbl_comEditor)
            gbl_comEditor.point_clear()
    }

    Row {
        anchors.fill: parent
        spacing: 4

        XListView {
            id: list
            objectName: "DeviceCom_list"
            width: 300
            height: parent.height
            xselectEnable: true
            model: view.gbl_pointList
            xcolumnNameArray: ["X", "Y"]
            xcolumnWidthArray: [width * 0.5, width * 0.5]
            delegate: XListRow {
                required property int index
                required property var modelData
                xview: list
                xrow: index
                XListCellText { xtext: modelData.x }
                XListCellText { xtext: modelData.y }
            }
        }
        XGrid {
            width: 332
            height: parent.height
            rows: 8
            columns: 1
            columnWidthArray: [1.0]
            rowHeightArray: [50, 50, 50, 50, 50, 50, 0.1, 50]
            unitMargin: 4

            XInputString { id: rowDeviceId; objectName: "DeviceCom_deviceId"; xname: qsTrId("DeviceId"); xpanelNameWidth: 120; xpanelValueWidth: 200 }
            XInputInt { id: rowDataWidth; objectName: "DeviceCom_width"; xname: qsTrId("DataWidth"); xpanelNameWidth: 120; xpanelValueWidth: 200 }
            XInputInt { id: rowDataHeight; objectName: "DeviceCom_height"; xname: qsTrId("DataHeight"); xpanelNameWidth: 120; xpanelValueWidth: 200 }
            XInputInt { id: rowX; objectName: "DeviceCom_x"; xname: "X"; xpanelNameWidth: 120; xpanelValueWidth: 200 }
            XInputInt { id: rowY; objectName: "DeviceCom_y"; xname: "Y"; xpanelNameWidth: 120; xpanelValueWidth: 200 }
            Row {
                spacing: 10
                XButton {
                    objectName: "DeviceCom_add"
                    width: 100
                    height: 32
                    text: qsTrId("Add")
                    onClicked: {
                        view.m_point.x = rowX.xvalue
                        view.m_point.y = rowY.xvalue
                        view.gbl_comEditor.point_create(view.m_point)
                    }
                }
                XButton {
                    objectName: "DeviceCom_delete"
                    width: 100
                    height: 32
                    text: qsTrId("Delete")
                    onClicked: {
                        var row = list.xcurrentRow
                        var points = view.gbl_pointList
                        if (row < 0 || !points || row >= points.length)
                            return
                        view.gbl_comEditor.point_delete(points[row])
                        list.xcurrentRow = -1
                    }
                }
            }
            Item {}
            Row {
                spacing: 10
                XButton {
                    objectName: "DeviceCom_load"
                    width: 100
                    height: 32
                    text: qsTrId("Load") + " .bad"
                    onClicked: App.openFileDialog(3, view)
                }
                XButton {
                    objectName: "DeviceCom_save"
                    width: 100
                    height: 32
                    text: qsTrId("Save") + " .bad"
                    onClicked: App.openFileDialog(4, view)
                }
            }
        }
    }
}
