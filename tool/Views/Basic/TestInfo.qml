import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// GPIO outputs and the shutter of the logged-in camera; no settings group.
Column {
    id: page
    objectName: "page_TestInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property int buttonWidth: 200
    property var gbl_deviceConfiger: CApp.deviceManager ? CApp.deviceManager.deviceConfiger : null

    function model2view() {
        row_light.init(false)
        row_ledy.init(false)
        row_ledb.init(false)
        row_alarm.init(false)
        row_buzz.init(false)
    }
    function view2model() {}

    // Every output is addressed; the checked ones are switched on.
    function setGpio() {
        if (!gbl_deviceConfiger)
            return
        var flags = CDeviceConfiger.DeviceGpioOutputFlag_alarm | CDeviceConfiger.DeviceGpioOutputFlag_buzz
                | CDeviceConfiger.DeviceGpioOutputFlag_light | CDeviceConfiger.DeviceGpioOutputFlag_ledb
                | CDeviceConfiger.DeviceGpioOutputFlag_ledy
        var values = 0
        if (row_light.xvalue)
            values |= CDeviceConfiger.DeviceGpioOutputFlag_light
        if (row_ledy.xvalue)
            values |= CDeviceConfiger.DeviceGpioOutputFlag_ledy
        if (row_ledb.xvalue)
            values |= CDeviceConfiger.DeviceGpioOutputFlag_ledb
        if (row_alarm.xvalue)
            values |= CDeviceConfiger.DeviceGpioOutputFlag_alarm
        if (row_buzz.xvalue)
            values |= CDeviceConfiger.DeviceGpioOutputFlag_buzz
        gbl_deviceConfiger.control_setGpioOutput(flags, values)
    }

    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("Gpio")
    }
    XInputBool {
        id: row_light
        objectName: "light"
        xname: qsTrId("Light")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
    }
    XInputBool {
        id: row_ledy
        objectName: "ledy"
        xname: qsTrId("LedYellow")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
    }
    XInputBool {
        id: row_ledb
        objectName: "ledb"
        xname: qsTrId("LedBlue")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
    }
    XInputBool {
        id: row_alarm
        objectName: "alarm"
        xname: qsTrId("Alarm")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
    }
    XInputBool {
        id: row_buzz
        objectName: "buzz"
        xname: qsTrId("Buzz")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
    }
    Item {
        width: page.xnameWidth + page.xvalueWidth
        height: 40
        XButton {
            objectName: "btnSetGpio"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 80
            height: 32
            text: qsTrId("SetGpio")
            onClicked: page.setGpio()
        }
    }
    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("Shutter")
    }
    Item {
        id: shutterRow
        width: page.xnameWidth + page.xvalueWidth
        height: 40
        property real gap: (width - 2 * page.buttonWidth) / 3
        XButton {
            objectName: "btnShutterOpen"
            x: shutterRow.gap
            anchors.verticalCenter: parent.verticalCenter
            width: page.buttonWidth
            height: 32
            text: qsTrId("Open")
            onClicked: {
                if (page.gbl_deviceConfiger)
                    page.gbl_deviceConfiger.control_setShutter(0)
            }
        }
        XButton {
            objectName: "btnShutterClose"
            x: 2 * shutterRow.gap + page.buttonWidth
            anchors.verticalCenter: parent.verticalCenter
            width: page.buttonWidth
            height: 32
            text: qsTrId("Close")
            onClicked: {
                if (page.gbl_deviceConfiger)
                    page.gbl_deviceConfiger.control_setShutter(1)
            }
        }
    }
}
