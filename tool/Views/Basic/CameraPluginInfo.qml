import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The camera's add-on services and their account. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_CameraPluginInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_onvif_version.init(xmodel.onvif_version)
        row_gb28181_version.init(xmodel.gb28181_version)
        row_modbus_version.init(xmodel.modbus_version)
        row_onvif_enable.init(xmodel.onvif_enable)
        row_gb28181_enable.init(xmodel.gb28181_enable)
        row_modbus_enable.init(xmodel.modbus_enable)
        row_wqdatavm_enable.init(xmodel.wqdatavm_enable)
        row_h5_enable.init(xmodel.h5_enable)
        row_username.init(xmodel.username)
        row_password.init(xmodel.password)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.onvif_enable = row_onvif_enable.xvalue
        xmodel.gb28181_enable = row_gb28181_enable.xvalue
        xmodel.modbus_enable = row_modbus_enable.xvalue
        xmodel.wqdatavm_enable = row_wqdatavm_enable.xvalue
        xmodel.h5_enable = row_h5_enable.xvalue
        xmodel.username = row_username.xvalue
        xmodel.password = row_password.xvalue
    }

    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("ReadOnly")
    }
    XInputInt {
        id: row_onvif_version
        objectName: "onvif_version"
        xname: "onvif_version"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.onvif_version : 0
        xreadonly: true
    }
    XInputInt {
        id: row_gb28181_version
        objectName: "gb28181_version"
        xname: "gb28181_version"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.gb28181_version : 0
        xreadonly: true
    }
    XInputInt {
        id: row_modbus_version
        objectName: "modbus_version"
        xname: "modbus_version"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.modbus_version : 0
        xreadonly: true
    }
    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("ReadWrite")
    }
    XInputBool {
        id: row_onvif_enable
        objectName: "onvif_enable"
        xname: "onvif_enable"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.onvif_enable : false
    }
    XInputBool {
        id: row_gb28181_enable
        objectName: "gb28181_enable"
        xname: "gb28181_enable"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.gb28181_enable : false
    }
    XInputEnum {
        id: row_modbus_enable
        objectName: "modbus_enable"
        xname: "modbus_enable"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.modbus_enable : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.modbus_modeList : []
    }
    XInputEnum {
        id: row_wqdatavm_enable
        objectName: "wqdatavm_enable"
        xname: "wqdatavm_enable"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.wqdatavm_enable : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.wqdatavm_modeList : []
    }
    XInputBool {
        id: row_h5_enable
        objectName: "h5_enable"
        xname: "h5_enable"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.h5_enable : false
    }
    XInputString {
        id: row_username
        objectName: "username"
        xname: qsTrId("Username")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.username : ""
    }
    XInputString {
        id: row_password
        objectName: "password"
        xname: qsTrId("Password")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.password : ""
        xpassword: true
    }
}
