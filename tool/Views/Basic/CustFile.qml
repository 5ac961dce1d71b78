import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import UKT 1.0
import Thalox 1.0
import ".."

// One custom-point table: note, time stamp, point count, the 16 points and
// the camera's Get and Set.
Column {
    id: root
    spacing: 6
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property string xtitle: ""
    property int xmemType: 3
    property var xmodel: null
    property int cfg_itemCount: 0
    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_deviceConfiger: gbl_deviceManager ? gbl_deviceManager.deviceConfiger : null
    property var gbl_custEditor: gbl_deviceManager ? gbl_deviceManager.custEditor : null

    function model2view() {
        if (!xmodel)
            return
        rowNote.init(xmodel.note)
        rowTimestamp.init(xmodel.timestamp)
        rowItemCount.init(xmodel.itemCount)
        cfg_itemCount = xmodel.itemCount
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.note = rowNote.xvalue
        xmodel.itemCount = rowItemCount.xvalue
    }

    XHead {
        xtext: root.xtitle
        xfontSize: XTheme.font_size
    }
    XInputString {
        id: rowTimestamp
        objectName: "Cust2_timestamp"
        xname: qsTrId("Cust2_timestamp")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xreadonly: true
    }
    XInputString {
        id: rowNote
        objectName: "Cust2_note"
        height: 80
        xname: qsTrId("Cust2_note")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
    }
    XInputFloatSlider {
        id: rowItemCount
        objectName: "Cust2_itemCount"
        xname: qsTrId("Cust2_itemCount")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xmin: 0
        xmax: 16
        xstep: 1
        xformat: 0
        onXvalueChanged: root.cfg_itemCount = xvalue
    }
    XListView {
        id: list
        objectName: "Cust2_list"
        width: 350
        height: 300
        model: root.xmodel ? root.xmodel.itemList : null
        xcolumnNameArray: ["", qsTrId("Blackbody") + " \u2103", qsTrId("Temp") + " \u2103"]
        xcolumnWidthArray: [width * 0.2, width * 0.4, width * 0.4]
        delegate: XListRow {
            required property int index
            required property var modelData
            xview: list
            xrow: index
            height: 40
            enabled: index < root.cfg_itemCount
            XListCellText { xtext: index + 1 }
            TableValueCell { xitem: modelData; xprop: "blackbody" }
            TableValueCell { xitem: modelData; xprop: "temp" }
        }
    }
    Row {
        x: 10
        spacing: 10
        XButton {
            objectName: "Cust2_get"
            width: 100
            height: 32
            text: qsTrId("Get")
            onClicked: {
                var r = root.gbl_custEditor.downloadMem(root.xmemType)
                if (r >= 0)
                    root.model2view()
                App.notifyResult(qsTrId("Get"), r, "")
            }
        }
        XButton {
            objectName: "Cust2_set"
            width: 100
            height: 32
            text: qsTrId("Set")
            onClicked: {
                root.view2model()
                var r = root.gbl_custEditor.uploadMem(root.xmemType)
                App.notifyResult(qsTrId("Set"), r, "")
            }
        }
    }
}
