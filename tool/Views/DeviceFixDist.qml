import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import UKT 1.0
import Thalox 1.0
import "./Basic"

// A camera's distance table: on the camera (Get, Set) and in its local file (Load, Save).
XPopup {
    id: view
    objectName: "DeviceFixDist"
    xtitle: qsTrId("DeviceFixDist")
    xinterWidth: 600
    xinterHeight: 700
    visible: true

    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_deviceConfiger: gbl_deviceManager ? gbl_deviceManager.deviceConfiger : null
    property var gbl_fixdistEditor: gbl_deviceManager ? gbl_deviceManager.fixdistEditor : null
    property var xmodel: gbl_fixdistEditor ? gbl_fixdistEditor.file : null
    property int cfg_bbCount: 0
    readonly property real xnameWidth: 140
    readonly property real xvalueWidth: 145

    function model2view() {
        if (!xmodel)
            return
        rowDistCount.init(xmodel.distCount)
        rowBbCount.init(xmodel.bbCount)
        rowDist0.init(xmodel.dist0)
        rowDist1.init(xmodel.dist1)
        rowDist2.init(xmodel.dist2)
        rowDist3.init(xmodel.dist3)
        rowDist4.init(xmodel.dist4)
        cfg_bbCount = xmodel.bbCount
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.distCount = rowDistCount.xvalue
        xmodel.bbCount = rowBbCount.xvalue
        xmodel.dist0 = rowDist0.xvalue
        xmodel.dist1 = rowDist1.xvalue
        xmodel.dist2 = rowDist2.xvalue
        xmodel.dist3 = rowDist3.xvalue
        xmodel.dist4 = rowDist4.xvalue
    }
    function xclose() {
        if (gbl_fixdistEditor)
            gbl_fixdistEditor.free()
        view.close()
    }

    onOpened: model2view()
    onClosed: {
        if (gbl_fixdistEditor)
            gbl_fixdistEditor.free()
    }
    onClicked: (ok) => view.xclose()

    Column {
        anchors.fill: parent
        anchors.margins: 5
        spacing: 6

        Row {
            XInputFloatSlider {
                id: rowDistCount
                objectName: "FixDist_distCount"
                xname: qsTrId("FixDist_distCount")
                xpanelNameWidth: view.xnameWidth
                xpanelValueWidth: view.xvalueWidth
                xmin: 0
                xmax: 5
                xstep: 1
                xformat: 0
            }
            XInputFloatSlider {
                id: rowBbCount
                objectName: "FixDist_bbCount"
                xname: qsTrId("FixDist_bbCount")
                xpanelNameWidth: view.xnameWidth
                xpanelValueWidth: view.xvalueWidth
                xmin: 0
                xmax: 10
                xstep: 1
                xformat: 0
                onXvalueChanged: view.cfg_bbCount = xvalue
            }
        }
        Row {
            XInputFloat { id: rowDist0; objectName: "FixDist_dist0"; xname: qsTrId("FixDist_dist0"); xformat: 0; xpanelNameWidth: view.xnameWidth; xpanelValueWidth: view.xvalueWidth }
            XInputFloat { id: rowDist1; objectName: "FixDist_dist1"; xname: qsTrId("FixDist_dist1"); xformat: 0; xpanelNameWidth: view.xnameWidth; xpanelValueWidth: view.xvalueWidth }
        }
        Row {
            XInputFloat { id: rowDist2; objectName: "FixDist_dist2"; xname: qsTrId("FixDist_dist2"); xformat: 0; xpanelNameWidth: view.xnameWidth; xpanelValueWidth: view.xvalueWidth }
            XInputFloat { id: rowDist3; objectName: "FixDist_dist3"; xname: qsTrId("FixDist_dist3"); xformat: 0; xpanelNameWidth: view.xnameWidth; xpanelValueWidth: view.xvalueWidth }
        }
        XInputFloat { id: rowDist4; objectName: "FixDist_dist4"; xname: qsTrId("FixDist_dist4"); xformat: 0; xpanelNameWidth: view.xnameWidth; xpanelValueWidth: view.xvalueWidth }
        XListView {
            id: list
            objectName: "FixDist_list"
            width: 590
            height: 450
            model: view.xmodel ? view.xmodel.itemArray : null
            xcolumnNameArray: ["", qsTrId("Blackbody") + " \u2103", qsTrId("Temp") + "0 \u2103", qsTrId("Temp") + "1 \u2103",
                qsTrId("Temp") + "2 \u2103", qsTrId("Temp") + "3 \u2103", qsTrId("Temp") + "4 \u2103"]
            xcolumnWidthArray: [50, (width - 50) / 6, (width - 50) / 6, (width - 50) / 6, (width - 50) / 6,
                (width - 50) / 6, (width - 50) / 6]
            delegate: XListRow {
                required property int index
                required property var modelData
                xview: list
                xrow: index
                height: 40
                enabled: index < view.cfg_bbCount
                XListCellText { xtext: index + 1 }
                TableValueCell { xitem: modelData; xprop: "blackbody" }
                TableValueCell { xitem: modelData; xprop: "temp0" }
                TableValueCell { xitem: modelData; xprop: "temp1" }
                TableValueCell { xitem: modelData; xprop: "temp2" }
                TableValueCell { xitem: modelData; xprop: "temp3" }
                TableValueCell { xitem: modelData; xprop: "temp4" }
            }
        }
        TableButtons {
            xeditor: view.gbl_fixdistEditor
            xview: view
        }
    }
}
