import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import UKT 1.0
import Thalox 1.0
import "./Basic"

// Maintenance of one or several cameras without a live view: the device table
// with marks and status texts, then firmware and log transfers, reset and
// restart ("Firmware"), IP configuration and the camera clock ("Network").
// The configurator runs each camera operation in a login of its own.
Rectangle {
    id: page
    color: XTheme.background_color_base

    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_deviceConfiger: gbl_deviceManager ? gbl_deviceManager.deviceConfiger : null
    property var gbl_configManager: CApp.configManager
    property var gbl_nodeList: gbl_deviceManager ? gbl_deviceManager.nodeList : null
    property alias m_selectedDevice: table.xcurrentRow
    property string m_filename: ""
    property string m_deviceTimeString: ""
    // The operation whose outcome the status column shows.
    property string m_operation: ""
    // The file the operation reads or writes, shown with a failure.
    property string m_operationPath: ""

    // A new operation starts: no status of the last one stays as if it were about this one.
    function beginOperation(name, path) {
        m_operation = name
        m_operationPath = path ? path : ""
        if (gbl_nodeList)
            for (var i = 0; i < gbl_nodeList.length; ++i)
                gbl_nodeList[i].edit_info = ""
    }

    function currentNode() {
        var row = table.xcurrentRow
        if (row < 0 || !gbl_nodeList || row >= gbl_nodeList.length)
            return null
        return gbl_nodeList[row]
    }

    function checkFile(fn, suffix) {
        if (fn === "") {
            App.notifyError(1, qsTrId("NoFile"))
            return false
        }
        if (!fn.endsWith(suffix)) {
            App.notifyError(1, qsTrId("InvalidFile"))
            return false
        }
        return true
    }

    function uploadCurrent(fileType, suffix) {
        var node = currentNode()
        if (!node) {
            App.notifyError(1, qsTrId("NoDevice"))
            return
        }
        if (checkFile(m_filename, suffix)) {
            beginOperation(qsTrId("Upload") + " " + suffix, m_filename)
            gbl_deviceConfiger.startUploadTo(node, fileType, m_filename)
        }
    }

    function uploadMarked(fileType, suffix) {
        if (table.xselectRows === 0) {
            App.notifyError(1, qsTrId("NoDevice"))
            return
        }
        if (checkFile(m_filename, suffix)) {
            beginOperation(qsTrId("UploadMulti") + " " + suffix, m_filename)
            gbl_deviceConfiger.startUploadToTicked(fileType, m_filename)
        }
    }

    function downloadCurrent(fileType) {
        var node = currentNode()
        if (!node) {
            App.notifyError(1, qsTrId("NoDevice"))
            return
        }
        beginOperation(qsTrId("Download") + " " + gbl_deviceConfiger.ft2suffix(fileType), "")
        gbl_deviceConfiger.startDownloadFrom(node, fileType, gbl_configManager.config.saveDir)
    }

    function controlCurrent(restore) {
        var node = currentNode()
        if (!node) {
            App.notifyError(1, qsTrId("NoDevice"))
            return
        }
        var title = (restore ? qsTrId("RestoreFactory") : qsTrId("RestartDevice")) + "---" + node.deviceId
        App.main.confirmOp(title, title, function() {
            page.beginOperation(restore ? qsTrId("RestoreFactory") : qsTrId("RestartDevice"))
            page.gbl_deviceConfiger.controlOf(node, restore)
        })
    }

    function configIpCurrent(record) {
        var node = currentNode()
        if (!node) {
            App.notifyError(1, qsTrId("NoDevice"))
            return
        }
        beginOperation(qsTrId("NetworkSet"))
        App.notifyErrorNode(node, gbl_deviceConfiger.configIp(record, node.deviceId), m_operation)
    }

    function getTime() {
        var node = currentNode()
        if (!node) {
            App.notifyError(1, qsTrId("NoDevice"))
            return
        }
        m_deviceTimeString = gbl_deviceConfiger.getTimeOf(node)
    }

    function setTimeCurrent() {
        var node = currentNode()
        if (!node) {
            App.notifyError(1, qsTrId("NoDevice"))
            return
        }
        beginOperation(qsTrId("SetTime"))
        gbl_deviceConfiger.setTimeOf(node)
    }

    function setTimeMarked() {
        if (table.xselectRows === 0) {
            App.notifyError(1, qsTrId("NoDevice"))
            return
        }
        beginOperation(qsTrId("SetTimeMulti"))
        gbl_deviceConfiger.setTimeOfTicked()
    }

    // Each camera's outcome of a step becomes its status text.
    Connections {
        target: page.gbl_deviceConfiger
        function onNodeResult(node, code) {
            App.notifyErrorNode(node, code, page.m_operation,
                                page.gbl_deviceConfiger.transferBusy ? page.gbl_deviceConfiger.transferPath : page.m_operationPath)
        }
    }

    // The shared file dialog hands the chosen path back here.
    function fn_openAll(fn) {
        var path = XTheme.fn_url2os(fn)
        m_filename = path
        fileBox.text = path
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4

        XListView {
            id: table
            objectName: "deviceTable"
            Layout.fillWidth: true
            Layout.preferredHeight: page.height / 2
            model: page.gbl_nodeList
            xselectEnable: true
            // The status gets the room left: it names the operation, the code's meaning and the file.
            xcolumnWidthArray: [60, 160, 130, 200, 200, Math.max(0.1, width - 750)]
            xcolumnNameArray: ["", qsTrId("DeviceId"), qsTrId("DeviceIp"), qsTrId("SoftwareId"), qsTrId("FPAId"),
                               qsTrId("Message")]
            delegate: XListRow {
                required property int index
                required property var modelData
                xview: table
                xrow: index
                XListCellSelect {}
                XListCellText { xtext: modelData.deviceId }
                XListCellText { xtext: modelData.deviceIp }
                XListCellText { xtext: modelData.softwareId }
                XListCellText { xtext: modelData.fpaId }
                XListCellText { xtext: modelData.edit_info }
            }
        }

        XTab {
            id: tabs
            objectName: "configTab"
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            color: XTheme.background_color
            xnames: [qsTrId("Firmware"), qsTrId("Network")]
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Column {
                id: firmwarePage
                objectName: "firmwarePage"
                anchors.fill: parent
                spacing: 4
                visible: tabs.xcurrentIndex === 0

                Item {
                    width: parent.width
                    height: 32
                    XTextBox {
                        id: fileBox
                        objectName: "fileBox"
                        width: parent.width - 32
                        height: parent.height
                        onEditingFinished: page.m_filename = text
                    }
                    XButton {
                        x: parent.width - 28
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        iconSource: "qrc:/Icons/file-upload.svg"
                        onClicked: App.openFileDialog(0, page)
                    }
                }
                // A transfer runs on its own thread: this says so, with a download's bytes so far.
                // Its room is kept, so that the buttons below do not move when a transfer starts.
                Row {
                    objectName: "transferRow"
                    width: parent.width
                    height: 24
                    spacing: 8
                    property bool busy: page.gbl_deviceConfiger ? page.gbl_deviceConfiger.transferBusy : false
                    // Turns twice a second: a running transfer costs the window two redraws a second.
                    XText {
                        objectName: "transferBusy"
                        property bool running: parent.busy
                        property int step: 0
                        visible: running
                        font.pixelSize: 20
                        width: 24
                        height: 24
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: ["\u25D0", "\u25D3", "\u25D1", "\u25D2"][step]
                        Timer {
                            interval: 500
                            repeat: true
                            running: parent.running
                            onTriggered: parent.step = (parent.step + 1) % 4
                        }
                    }
                    XText {
                        objectName: "transferText"
                        visible: parent.busy
                        anchors.verticalCenter: parent.verticalCenter
                        text: page.m_operation + (page.gbl_deviceConfiger && page.gbl_deviceConfiger.transferBytes > 0
                              ? ": " + qsTrId("BytesWritten").arg(page.gbl_deviceConfiger.transferBytes) : "")
                    }
                }
                Row {
                    spacing: 4
                    XButton {
                        objectName: "btnUploadBin"
                        width: 200
                        text: qsTrId("Upload") + " .bin"
                        onClicked: page.uploadCurrent(CDeviceConfiger.DeviceFileType_bin, ".bin")
                    }
                    XButton {
                        objectName: "btnUploadMultiBin"
                        width: 200
                        text: qsTrId("UploadMulti") + " .bin"
                        onClicked: page.uploadMarked(CDeviceConfiger.DeviceFileType_bin, ".bin")
                    }
                    XButton {
                        objectName: "btnDownloadLog"
                        width: 200
                        text: qsTrId("Download") + " .log"
                        onClicked: page.downloadCurrent(CDeviceConfiger.DeviceFileType_log)
                    }
                    XButton {
                        objectName: "btnRestoreFactory"
                        width: 200
                        text: qsTrId("RestoreFactory")
                        onClicked: page.controlCurrent(true)
                    }
                    XButton {
                        objectName: "btnRestartDevice"
                        width: 200
                        text: qsTrId("RestartDevice")
                        onClicked: page.controlCurrent(false)
                    }
                }
                Row {
                    spacing: 4
                    XButton {
                        objectName: "btnDownloadGaowen"
                        width: 200
                        text: qsTrId("Download") + " .gaowen"
                        onClicked: page.downloadCurrent(CDeviceConfiger.DeviceFileType_gaowen)
                    }
                    XButton {
                        objectName: "btnUploadGaowen"
                        width: 200
                        text: qsTrId("Upload") + " .gaowen"
                        onClicked: page.uploadCurrent(CDeviceConfiger.DeviceFileType_gaowen, ".gaowen")
                    }
                }
                Row {
                    spacing: 4
                    XButton {
                        objectName: "btnDownloadBad"
                        width: 200
                        text: qsTrId("Download") + " .bad"
                        onClicked: page.downloadCurrent(CDeviceConfiger.DeviceFileType_bad)
                    }
                    XButton {
                        objectName: "btnUploadBad"
                        width: 200
                        text: qsTrId("Upload") + " .bad"
                        onClicked: page.uploadCurrent(CDeviceConfiger.DeviceFileType_bad, ".bad")
                    }
                    XButton {
                        objectName: "btnDeviceCom"
                        width: 200
                        text: qsTrId("DeviceCom")
                        onClicked: App.openView("DeviceCom")
                    }
                }
            }

            Row {
                id: networkPage
                objectName: "networkPage"
                anchors.fill: parent
                spacing: 4
                visible: tabs.xcurrentIndex === 1

                Column {
                    width: 400
                    spacing: 4
                    CameraNetworkInfoSimple {
                        id: simpleNetwork
                        xnameWidth: 150
                        xvalueWidth: 250
                    }
                    XButton {
                        objectName: "btnConfigIp"
                        width: 100
                        text: qsTrId("Set")
                        enabled: page.gbl_deviceConfiger ? page.gbl_deviceConfiger.configIpEnable : false
                        onClicked: {
                            simpleNetwork.view2model()
                            page.configIpCurrent(simpleNetwork.xmodel)
                        }
                    }
                }
                Column {
                    width: 300
                    spacing: 10
                    XTextBox {
                        objectName: "timeBox"
                        width: 200
                        readOnly: true
                        text: page.m_deviceTimeString
                    }
                    XButton {
                        objectName: "btnGetTime"
                        width: 200
                        text: qsTrId("GetTime")
                        onClicked: page.getTime()
                    }
                    XButton {
                        objectName: "btnSetTime"
                        width: 200
                        text: qsTrId("SetTime")
                        onClicked: page.setTimeCurrent()
                    }
                    XButton {
                        objectName: "btnSetTimeMulti"
                        width: 200
                        text: qsTrId("SetTimeMulti")
                        onClicked: page.setTimeMarked()
                    }
                }
            }
        }
    }
}
