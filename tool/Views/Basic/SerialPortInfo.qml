import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The camera's serial port. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_SerialPortInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_usage.init(xmodel.usage)
        row_portAddr.init(xmodel.portAddr)
        row_baudRate.init(xmodel.baudRate)
        row_dataBits.init(xmodel.dataBits)
        row_stopBits.init(xmodel.stopBits)
        row_parity.init(xmodel.parity)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.usage = row_usage.xvalue
        xmodel.portAddr = row_portAddr.xvalue
        xmodel.baudRate = row_baudRate.xvalue
        xmodel.dataBits = row_dataBits.xvalue
        xmodel.stopBits = row_stopBits.xvalue
        xmodel.parity = row_parity.xvalue
    }

    XInputEnum {
        id: row_usage
        objectName: "usage"
        xname: qsTrId("sp_usage")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.usage : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.sp_usageList : []
    }
    XInputInt {
        id: row_portAddr
        objectName: "portAddr"
        xname: qsTrId("sp_portAddr")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.portAddr : 0
        xrule_rangeType: 3
        xrule_rangeMin: 0
        xrule_rangeMax: 255
    }
    XInputEnum {
        id: row_baudRate
        objectName: "baudRate"
        xname: qsTrId("sp_baudRate")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.baudRate : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.sp_baudRateList : []
    }
    XInputEnum {
        id: row_dataBits
        objectName: "dataBits"
        xname: qsTrId("sp_dataBits")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.dataBits : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.sp_dataBitsList : []
    }
    XInputEnum {
        id: row_stopBits
        objectName: "stopBits"
        xname: qsTrId("sp_stopBits")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.stopBits : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.sp_stopBitsList : []
    }
    XInputEnum {
        id: row_parity
        objectName: "parity"
        xname: qsTrId("sp_parity")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.parity : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.sp_parityList : []
    }
}
