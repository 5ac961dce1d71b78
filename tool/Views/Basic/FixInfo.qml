import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Corrections of measured temperatures, and a window transmittance calculator. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_FixInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager
    property var gbl_deviceConfiger: CApp.deviceManager ? CApp.deviceManager.deviceConfiger : null
    property real calcTrans_bbTemp1: 200
    property real calcTrans_bbTemp2: 184
    property real calcTrans_envTemp: 25
    property real calcTrans_trans: 0

    function model2view() {
        if (!xmodel)
            return
        row_enableAtmFix.init(xmodel.enableAtmFix)
        row_atmosphericTemperature.init(xmodel.atmosphericTemperature)
        row_relativeHumidity.init(xmodel.relativeHumidity)
        row_visibility.init(xmodel.visibility)
        row_rainfallIntensity.init(xmodel.rainfallIntensity)
        row_snowfallIntensity.init(xmodel.snowfallIntensity)
        row_targetDistance.init(xmodel.targetDistance)
        row_globalEmissivity.init(xmodel.globalEmissivity)
        row_infraredWindowTrans.init(xmodel.infraredWindowTrans)
        row_infraredWindowTempOffset.init(xmodel.infraredWindowTempOffset)
        row_tempOffset.init(xmodel.tempOffset)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.enableAtmFix = row_enableAtmFix.xvalue
        xmodel.atmosphericTemperature = row_atmosphericTemperature.xvalue
        xmodel.relativeHumidity = row_relativeHumidity.xvalue
        xmodel.visibility = row_visibility.xvalue
        xmodel.rainfallIntensity = row_rainfallIntensity.xvalue
        xmodel.snowfallIntensity = row_snowfallIntensity.xvalue
        xmodel.targetDistance = row_targetDistance.xvalue
        xmodel.globalEmissivity = row_globalEmissivity.xvalue
        xmodel.infraredWindowTrans = row_infraredWindowTrans.xvalue
        xmodel.infraredWindowTempOffset = row_infraredWindowTempOffset.xvalue
        xmodel.tempOffset = row_tempOffset.xvalue
    }

    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("AtmFix")
    }
    XInputBool {
        id: row_enableAtmFix
        objectName: "enableAtmFix"
        xname: qsTrId("Enable")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.enableAtmFix : false
    }
    XInputFloat {
        id: row_atmosphericTemperature
        objectName: "atmosphericTemperature"
        xname: qsTrId("AtmosphericTemperature") + "(°C)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.atmosphericTemperature : 0
        xformat: 2
    }
    XInputFloat {
        id: row_relativeHumidity
        objectName: "relativeHumidity"
        xname: qsTrId("RelativeHumidity") + "(%)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.relativeHumidity : 0
        xformat: 2
    }
    XInputFloat {
        id: row_visibility
        objectName: "visibility"
        xname: qsTrId("Visibility") + "(km)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.visibility : 0
        xformat: 2
    }
    XInputFloat {
        id: row_rainfallIntensity
        objectName: "rainfallIntensity"
        xname: qsTrId("RainfallIntensity") + "(mm/h)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.rainfallIntensity : 0
        xformat: 2
    }
    XInputFloat {
        id: row_snowfallIntensity
        objectName: "snowfallIntensity"
        xname: qsTrId("SnowfallIntensity") + "(mm/h)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.snowfallIntensity : 0
        xformat: 2
    }
    XInputFloat {
        id: row_targetDistance
        objectName: "targetDistance"
        xname: qsTrId("TargetDistance") + "(m)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.targetDistance : 0
        xformat: 2
    }
    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("GlobalFix")
    }
    XInputFloat {
        id: row_globalEmissivity
        objectName: "globalEmissivity"
        xname: qsTrId("GlobalEmissivity")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.globalEmissivity : 0
        xformat: 3
    }
    XInputFloat {
        id: row_infraredWindowTrans
        objectName: "infraredWindowTrans"
        xname: qsTrId("InfraredWindowTrans")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.infraredWindowTrans : 0
        xformat: 3
    }
    XInputFloat {
        id: row_infraredWindowTempOffset
        objectName: "infraredWindowTempOffset"
        xname: qsTrId("InfraredWindowTempOffset") + "(°C)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.infraredWindowTempOffset : 0
        xformat: 1
    }
    XInputFloat {
        id: row_tempOffset
        objectName: "tempOffset"
        xname: qsTrId("TempOffset") + "(°C)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.tempOffset : 0
        xformat: 1
    }
    XInputFloat {
        objectName: "calcTrans_bbTemp1"
        xname: qsTrId("CalcTrans_bbTemp1") + "(°C)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xformat: 1
        xvalue: page.calcTrans_bbTemp1
        onXvalueChanged: page.calcTrans_bbTemp1 = xvalue
    }
    XInputFloat {
        objectName: "calcTrans_bbTemp2"
        xname: qsTrId("CalcTrans_bbTemp2") + "(°C)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xformat: 1
        xvalue: page.calcTrans_bbTemp2
        onXvalueChanged: page.calcTrans_bbTemp2 = xvalue
    }
    XInputFloat {
        objectName: "calcTrans_envTemp"
        xname: qsTrId("CalcTrans_envTemp") + "(°C)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xformat: 1
        xvalue: page.calcTrans_envTemp
        onXvalueChanged: page.calcTrans_envTemp = xvalue
    }
    Item {
        width: page.xnameWidth + page.xvalueWidth
        height: 80
        XText {
            width: page.xnameWidth + page.xvalueWidth - 150
            height: parent.height
            text: qsTrId("CalcTrans_note")
            color: XTheme.color_danger
            wrapMode: Text.WordWrap
        }
        XButton {
            objectName: "calcTrans_calc"
            x: page.xnameWidth + page.xvalueWidth - 140
            anchors.verticalCenter: parent.verticalCenter
            width: 60
            height: 30
            text: qsTrId("Calc")
            onClicked: {
                if (page.calcTrans_bbTemp1 < page.calcTrans_bbTemp2 || !page.gbl_deviceConfiger)
                    return
                page.calcTrans_trans = page.gbl_deviceConfiger.calcTrans(page.calcTrans_bbTemp1, page.calcTrans_bbTemp2,
                                                                         page.calcTrans_envTemp)
            }
        }
        XTextBox {
            objectName: "calcTrans_result"
            x: page.xnameWidth + page.xvalueWidth - 70
            anchors.verticalCenter: parent.verticalCenter
            width: 60
            height: 30
            readOnly: true
            text: Number(page.calcTrans_trans).toFixed(3)
        }
    }
}
