import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The camera's clock sources. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_CameraTimeInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_ntpServer.init(xmodel.ntpServer)
        row_ntpServer2.init(xmodel.ntpServer2)
        row_timeZone.init(xmodel.timeZone)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.ntpServer = row_ntpServer.xvalue
        xmodel.ntpServer2 = row_ntpServer2.xvalue
        xmodel.timeZone = row_timeZone.xvalue
    }

    XInputString {
        id: row_ntpServer
        objectName: "ntpServer"
        xname: qsTrId("NtpServer")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.ntpServer : ""
    }
    XInputString {
        id: row_ntpServer2
        objectName: "ntpServer2"
        xname: qsTrId("NtpServer2")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.ntpServer2 : ""
    }
    XInputString {
        id: row_timeZone
        objectName: "timeZone"
        xname: qsTrId("TimeZone")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.timeZone : ""
    }
}
