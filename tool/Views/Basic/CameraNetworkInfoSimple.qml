import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The reduced network page of the Config tab: a network group of its own for IP configuration. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_CameraNetworkInfoSimple"
    spacing: 2
    property alias xmodel: netModel
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_useStaticIp.init(xmodel.useStaticIp)
        row_staticIp.init(xmodel.staticIp)
        row_subnetMask.init(xmodel.subnetMask)
        row_gateway.init(xmodel.gateway)
        row_dns.init(xmodel.dns)
        row_dns2.init(xmodel.dns2)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.useStaticIp = row_useStaticIp.xvalue
        xmodel.staticIp = row_staticIp.xvalue
        xmodel.subnetMask = row_subnetMask.xvalue
        xmodel.gateway = row_gateway.xvalue
        xmodel.dns = row_dns.xvalue
        xmodel.dns2 = row_dns2.xvalue
    }

    CCameraNetworkInfo {
        id: netModel
        useStaticIp: false
        staticIp: "192.168.1.201"
        gateway: "192.168.1.1"
        subnetMask: "255.255.255.0"
        dns: "8.8.8.8"
        dns2: "114.114.114.114"
        mtu: 0
        Component.onCompleted: reset()
    }

    XInputBool {
        id: row_useStaticIp
        objectName: "useStaticIp"
        xname: qsTrId("UseStaticIp")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.useStaticIp : false
    }
    XInputString {
        id: row_staticIp
        objectName: "staticIp"
        xname: qsTrId("StaticIp")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.staticIp : ""
    }
    XInputString {
        id: row_subnetMask
        objectName: "subnetMask"
        xname: qsTrId("SubnetMask")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.subnetMask : ""
    }
    XInputString {
        id: row_gateway
        objectName: "gateway"
        xname: qsTrId("Gateway")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.gateway : ""
    }
    XInputString {
        id: row_dns
        objectName: "dns"
        xname: qsTrId("Dns")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.dns : ""
    }
    XInputString {
        id: row_dns2
        objectName: "dns2"
        xname: qsTrId("Dns2")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.dns2 : ""
    }
}
