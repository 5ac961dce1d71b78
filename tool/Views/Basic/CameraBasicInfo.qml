import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The camera's identity and data format. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_CameraBasicInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_cameraName.init(xmodel.cameraName)
        row_dataRatio.init(xmodel.dataRatio)
        row_sendRatio.init(xmodel.sendRatio)
        row_dataTransform.init(xmodel.dataTransform)
        row_desmearLevel.init(xmodel.desmearLevel)
        row_filterMedian.init(xmodel.filterMedian)
        row_cameraId.init(xmodel.cameraId)
        row_cameraType.init(xmodel.cameraType)
        row_fpaId.init(xmodel.fpaId)
        row_hardwareId.init(xmodel.hardwareId)
        row_softwareId.init(xmodel.softwareId)
        row_dataWHF.init(xmodel.dataWHF)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.cameraName = row_cameraName.xvalue
        xmodel.dataRatio = row_dataRatio.xvalue
        xmodel.sendRatio = row_sendRatio.xvalue
        xmodel.dataTransform = row_dataTransform.xvalue
        xmodel.desmearLevel = row_desmearLevel.xvalue
        xmodel.filterMedian = row_filterMedian.xvalue
    }

    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("ReadWrite")
    }
    XInputString {
        id: row_cameraName
        objectName: "cameraName"
        xname: qsTrId("DeviceName")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.cameraName : ""
    }
    XInputEnum {
        id: row_dataRatio
        objectName: "dataRatio"
        xname: qsTrId("DataRatio")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.dataRatio : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.ratioList : []
    }
    XInputEnum {
        id: row_sendRatio
        objectName: "sendRatio"
        xname: qsTrId("SendRatio")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.sendRatio : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.ratioList : []
    }
    XInputEnum {
        id: row_dataTransform
        objectName: "dataTransform"
        xname: qsTrId("DataTransform")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.dataTransform : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.transformList : []
    }
    XInputEnum {
        id: row_desmearLevel
        objectName: "desmearLevel"
        xname: qsTrId("DesmearLevel")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.desmearLevel : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.desmearLevelList : []
    }
    XInputBool {
        id: row_filterMedian
        objectName: "filterMedian"
        xname: qsTrId("FilterMedian")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.filterMedian : false
    }
    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("ReadOnly")
    }
    XInputString {
        id: row_cameraId
        objectName: "cameraId"
        xname: qsTrId("DeviceId")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.cameraId : ""
        xreadonly: true
    }
    XInputString {
        id: row_cameraType
        objectName: "cameraType"
        xname: qsTrId("DeviceType")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.cameraType : ""
        xreadonly: true
    }
    XInputString {
        id: row_fpaId
        objectName: "fpaId"
        xname: qsTrId("FPAId")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.fpaId : ""
        xreadonly: true
    }
    XInputString {
        id: row_hardwareId
        objectName: "hardwareId"
        xname: qsTrId("HardwareId")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.hardwareId : ""
        xreadonly: true
    }
    XInputString {
        id: row_softwareId
        objectName: "softwareId"
        xname: qsTrId("SoftwareId")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.softwareId : ""
        xreadonly: true
    }
    XInputString {
        id: row_dataWHF
        objectName: "dataWHF"
        xname: qsTrId("DataWHF")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.dataWHF : ""
        xreadonly: true
    }
}
