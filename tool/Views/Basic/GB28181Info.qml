import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Registration with a GB28181 platform. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_GB28181Info"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_headEnable.init(xmodel.headEnable)
        row_serverId.init(xmodel.serverId)
        row_serverIp.init(xmodel.serverIp)
        row_serverPort.init(xmodel.serverPort)
        row_deviceId.init(xmodel.deviceId)
        row_devicePort.init(xmodel.devicePort)
        row_devicePortRtp.init(xmodel.devicePortRtp)
        row_streamId.init(xmodel.streamId)
        row_username.init(xmodel.username)
        row_password.init(xmodel.password)
        row_keepAliveInterval.init(xmodel.keepAliveInterval)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.headEnable = row_headEnable.xvalue
        xmodel.serverId = row_serverId.xvalue
        xmodel.serverIp = row_serverIp.xvalue
        xmodel.serverPort = row_serverPort.xvalue
        xmodel.deviceId = row_deviceId.xvalue
        xmodel.devicePort = row_devicePort.xvalue
        xmodel.devicePortRtp = row_devicePortRtp.xvalue
        xmodel.streamId = row_streamId.xvalue
        xmodel.username = row_username.xvalue
        xmodel.password = row_password.xvalue
        xmodel.keepAliveInterval = row_keepAliveInterval.xvalue
    }

    XInputBool {
        id: row_headEnable
        objectName: "headEnable"
        xname: qsTrId("Enable")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.headEnable : false
    }
    XInputString {
        id: row_serverId
        objectName: "serverId"
        xname: qsTrId("ServerId")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.serverId : ""
    }
    XInputString {
        id: row_serverIp
        objectName: "serverIp"
        xname: qsTrId("ServerIp")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.serverIp : ""
    }
    XInputInt {
        id: row_serverPort
        objectName: "serverPort"
        xname: qsTrId("ServerPort")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.serverPort : 0
    }
    XInputString {
        id: row_deviceId
        objectName: "deviceId"
        xname: qsTrId("DeviceId")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.deviceId : ""
    }
    XInputInt {
        id: row_devicePort
        objectName: "devicePort"
        xname: qsTrId("DevicePort")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.devicePort : 0
    }
    XInputInt {
        id: row_devicePortRtp
        objectName: "devicePortRtp"
        xname: qsTrId("DevicePortRtp")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.devicePortRtp : 0
    }
    XInputString {
        id: row_streamId
        objectName: "streamId"
        xname: qsTrId("StreamId")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.streamId : ""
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
    XInputInt {
        id: row_keepAliveInterval
        objectName: "keepAliveInterval"
        xname: qsTrId("KeepAliveInterval")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.keepAliveInterval : 0
    }
}
