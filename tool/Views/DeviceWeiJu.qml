import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import UKT 1.0
import Thalox 1.0
import "./Basic"

// A camera's two-lens table: on the camera (Get, Set) and in its local file (Load, Save).
XPopup {
    id: view
    objectName: "DeviceWeiJu"
    xtitle: qsTrId("DeviceWeiJu")
    xinterWidth: 600
    // The panel and its title bar fit the 800-high main window.
    xinterHeight: 740
    visible: true

    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_deviceConfiger: gbl_deviceManager ? gbl_deviceManager.deviceConfiger : null
    property var gbl_weijuEditor: gbl_deviceManager ? gbl_deviceManager.weijuEditor : null
    property var xmodel: gbl_weijuEditor ? gbl_weijuEditor.file : null
    property int cfg_len1_bb_count: 0
    property int cfg_len2_bb_count: 0
    readonly property real xnameWidth: 140
    readonly property real xvalueWidth: 145

    function model2view() {
        if (!xmodel)
            return
        rowCaliMode.init(xmodel.cali_mode)
        rowEnvCount.init(xmodel.len1_env_count)
        rowShell0.init(xmodel.len1_shell0)
        rowShell1.init(xmodel.len1_shell1)
        rowShell2.init(xmodel.len1_shell2)
        rowShell3.init(xmodel.len1_shell3)
        rowLen1Count.init(xmodel.len1_bb_count)
        rowLen2Count.init(xmodel.len2_bb_count)
        cfg_len1_bb_count = xmodel.len1_bb_count
        cfg_len2_bb_count = xmodel.len2_bb_count
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.cali_mode = rowCaliMode.xvalue
        xmodel.len1_env_count = rowEnvCount.xvalue
        xmodel.len1_shell0 = rowShell0.xvalue
        xmodel.len1_shell1 = rowShell1.xvalue
        xmodel.len1_shell2 = rowShell2.xvalue
        xmodel.len1_shell3 = rowShell3.xvalue
        xmodel.len1_bb_count = rowLen1Count.xvalue
        xmodel.len2_bb_count = rowLen2Count.xvalue
    }
    function xclose() {
        if (gbl_weijuEditor)
            gbl_weijuEditor.free()
        view.close()
    }
    onOpened: model2view()
    onClosed: {
        if (gbl_weijuEditor)
            gbl_weijuEditor.free()
    }
    onClicked: (ok) => view.xclose()

    Column {
        anchors.fill: parent
        anchors.margins: 5
        spacing: 6

        Row {
            XInputFloatSlider {
                id: rowEnvCount
                objectName: "WeiJu2_len1_env_count"
                xname: qsTrId("WeiJu2_len1_env_count")
                xpanelNameWidth: view.xnameWidth
                xpanelValueWidth: view.xvalueWidth
                xmin: 0
                xmax: 4
                xstep: 1
                xformat: 0
            }
            XInputEnum {
                id: rowCaliMode
                objectName: "WeiJu2_cali_mode"
                xname: qsTrId("WeiJu2_cali_mode")
                xpanelNameWidth: view.xnameWidth
                xpanelValueWidth: view.xvalueWidth
                xoptions: view.gbl_weijuEditor ? view.gbl_weijuEditor.caliModeList : []
            }
        }
        Row {
            XInputFloat { id: rowShell0; objectName: "WeiJu2_len1_shell0"; xname: qsTrId("WeiJu2_len1_shell0"); xpanelNameWidth: view.xnameWidth; xpanelValueWidth: view.xvalueWidth }
            XInputFloat { id: rowShell1; objectName: "WeiJu2_len1_shell1"; xname: qsTrId("WeiJu2_len1_shell1"); xpanelNameWidth: view.xnameWidth; xpanelValueWidth: view.xvalueWidth }
        }
        Row {
            XInputFloat { id: rowShell2; objectName: "WeiJu2_len1_shell2"; xname: qsTrId("WeiJu2_len1_shell2"); xpanelNameWidth: view.xnameWidth; xpanelValueWidth: view.xvalueWidth }
            XInputFloat { id: rowShell3; objectName: "WeiJu2_len1_shell3"; xname: qsTrId("WeiJu2_len1_shell3"); xpanelNameWidth: view.xnameWidth; xpanelValueWidth: view.xvalueWidth }
        }
        Column {
            objectName: "WeiJu2_len1"
            spacing: 6
            visible: rowCaliMode.xvalue === 2
            XInputFloatSlider {
                id: rowLen1Count
                objectName: "WeiJu2_len1_bb_count"
                xname: qsTrId("WeiJu2_len1_bb_count")
                xpanelNameWidth: view.xnameWidth
                xpanelValueWidth: view.xvalueWidth
                xmin: 0
                xmax: 16
                xstep: 1
                xformat: 0
                onXvalueChanged: view.cfg_len1_bb_count = xvalue
            }
            XListView {
                id: list1
                width: 590
                height: 490
                model: view.xmodel ? view.xmodel.len1_bb_array : null
                xcolumnNameArray: ["", qsTrId("Blackbody") + " \u2103", qsTrId("Temp") + "0 \u2103",
                    qsTrId("Temp") + "1 \u2103", qsTrId("Temp") + "2 \u2103", qsTrId("Temp") + "3 \u2103"]
                xcolumnWidthArray: [50, (width - 50) / 5, (width - 50) / 5, (width - 50) / 5, (width - 50) / 5, (width - 50) / 5]
                delegate: XListRow {
                    required property int index
                    required property var modelData
                    xview: list1
                    xrow: index
                    height: 40
                    enabled: index < view.cfg_len1_bb_count
                    XListCellText { xtext: index + 1 }
                    TableValueCell { xitem: modelData; xprop: "blackbody" }
                    TableValueCell { xitem: modelData; xprop: "temp0" }
                    TableValueCell { xitem: modelData; xprop: "temp1" }
                    TableValueCell { xitem: modelData; xprop: "temp2" }
                    TableValueCell { xitem: modelData; xprop: "temp3" }
                }
            }
        }
        Column {
            objectName: "WeiJu2_len2"
            spacing: 6
            visible: rowCaliMode.xvalue === 3
            XInputFloatSlider {
                id: rowLen2Count
                objectName: "WeiJu2_len2_bb_count"
                xname: qsTrId("WeiJu2_len2_bb_count")
                xpanelNameWidth: view.xnameWidth
                xpanelValueWidth: view.xvalueWidth
                xmin: 0
                xmax: 16
                xstep: 1
                xformat: 0
                onXvalueChanged: view.cfg_len2_bb_count = xvalue
            }
            XListView {
                id: list2
                width: 590
                height: 490
                model: view.xmodel ? view.xmodel.len2_bb_array : null
                xcolumnNameArray: ["", qsTrId("Blackbody") + " \u2103", qsTrId("Temp") + " \u2103"]
                xcolumnWidthArray: [width * 0.2, width * 0.4, width * 0.4]
                delegate: XListRow {
                    required property int index
                    required property var modelData
                    xview: list2
                    xrow: index
                    height: 40
                    enabled: index < view.cfg_len2_bb_count
                    XListCellText { xtext: index + 1 }
                    TableValueCell { xitem: modelData; xprop: "blackbody" }
                    TableValueCell { xitem: modelData; xprop: "temp0" }
                }
            }
        }
        TableButtons {
            xeditor: view.gbl_weijuEditor
            xview: view
        }
    }
}
