import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import UKT 1.0
import Thalox 1.0
import "./Basic"

// A camera's custom-point tables; a second table only on cameras that have it.
XPopup {
    id: view
    objectName: "DeviceCust"
    xtitle: qsTrId("DeviceCust")
    xinterWidth: 370
    xinterHeight: 600
    visible: true

    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_deviceConfiger: gbl_deviceManager ? gbl_deviceManager.deviceConfiger : null
    property var gbl_custEditor: gbl_deviceManager ? gbl_deviceManager.custEditor : null
    property var gbl_cust: gbl_custEditor ? gbl_custEditor.cust : null
    property var gbl_cust2: gbl_custEditor ? gbl_custEditor.cust2 : null
    property int cfg_tempRange: 0
    property bool cfg_tempRangeSingle: true

    function xclose() {
        if (gbl_custEditor)
            gbl_custEditor.free()
        view.close()
    }

    onOpened: {
        cfg_tempRange = 0
        cfg_tempRangeSingle = gbl_custEditor ? gbl_custEditor.tempRangeSingle : true
        file1.model2view()
        file2.model2view()
    }
    // However the view closes, the editor's login ends with it.
    onClosed: {
        if (gbl_custEditor)
            gbl_custEditor.free()
    }
    onClicked: (ok) => view.xclose()

    Item {
        anchors.fill: parent
        CustFile {
            id: file1
            objectName: "custFile1"
            anchors.fill: parent
            anchors.margins: 5
            xtitle: qsTrId("Cust2_config1")
            xmemType: 3
            xmodel: view.gbl_cust
            visible: view.cfg_tempRange === 0
        }
        CustFile {
            id: file2
            objectName: "custFile2"
            anchors.fill: parent
            anchors.margins: 5
            xtitle: qsTrId("Cust2_config2")
            xmemType: 4
            xmodel: view.gbl_cust2
            visible: view.cfg_tempRange === 1
        }
        XButton {
            objectName: "Cust2_switch"
            width: 100
            height: 32
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 10
            text: qsTrId("Switch")
            visible: !view.cfg_tempRangeSingle
            onClicked: view.cfg_tempRange = view.cfg_tempRange === 0 ? 1 : 0
        }
    }
}
