import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import UKT 1.0
import Thalox 1.0
import "./Basic"

// The preview page: the camera list and the live controls, the live canvas with
// the measuring-tool bar and the frame state, and the image and measurement
// settings. m_selectedDevice is the selected node's index, -1 for none.
Rectangle {
    id: page
    color: XTheme.background_color_base

    property var gbl_commonManager: CApp.commonManager
    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_nodeList: gbl_deviceManager ? gbl_deviceManager.nodeList : []
    property var gbl_device: gbl_deviceManager ? gbl_deviceManager.device : null
    property var gbl_dataState: gbl_device ? gbl_device.dataState : null
    property var gbl_deviceCanvas: gbl_device ? gbl_device.canvas : null
    property var gbl_deviceChart: gbl_device ? gbl_device.chart : null
    property var gbl_imageConfig: gbl_device ? gbl_device.imageConfig : null
    property int m_selectedDevice: -1
    // The selected camera's address, so that a rebuilt list keeps the selection.
    property string m_selectedIp: ""
    readonly property bool m_working: !!gbl_device && gbl_device.isWorking

    function selectedNode() {
        if (m_selectedDevice < 0 || !gbl_nodeList || m_selectedDevice >= gbl_nodeList.length)
            return null
        return gbl_nodeList[m_selectedDevice]
    }

    function selectDevice(index) {
        m_selectedDevice = index
        var node = selectedNode()
        m_selectedIp = node ? node.deviceIp : ""
    }

    Connections {
        target: page.gbl_deviceManager || null
        ignoreUnknownSignals: true
        function onNodeListChanged() {
            var list = page.gbl_nodeList
            var found = -1
            for (var i = 0; list && i < list.length && page.m_selectedIp !== ""; ++i) {
                if (list[i].deviceIp === page.m_selectedIp) {
                    found = i
                    break
                }
            }
            page.m_selectedDevice = found
            if (found < 0)
                page.m_selectedIp = ""
        }
    }

    Connections {
        target: page.gbl_device || null
        ignoreUnknownSignals: true
        function onGearLevelChanged() {
            gearCombo.currentIndex = page.gbl_device.gearLevel
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 4
        spacing: 4

        // Panel 0: cameras and live controls.
        Rectangle {
            id: panel0
            Layout.preferredWidth: 240
            Layout.fillHeight: true
            color: XTheme.background_color

            Column {
                anchors.fill: parent
                spacing: 4

                Item {
                    width: parent.width
                    height: 50
                    XHead {
                        anchors.fill: parent
                        xtext: qsTrId("DeviceList")
                    }
                    XButton {
                        objectName: "btnSearch"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 80
                        text: qsTrId("Search")
                        enabled: !page.m_working
                        onClicked: page.gbl_deviceManager.node_refresh()
                    }
                }

                ListView {
                    id: deviceList
                    objectName: "deviceList"
                    width: parent.width
                    height: panel0.height * 0.6
                    spacing: 4
                    clip: true
                    enabled: !page.m_working
                    model: page.gbl_nodeList
                    delegate: Rectangle {
                        objectName: "deviceRow" + index
                        x: 4
                        width: deviceList.width - 8
                        height: 60
                        color: index === page.m_selectedDevice ? XTheme.form_colors4[3]
                                                               : (rowMouse.containsMouse ? XTheme.form_colors4[2] : XTheme.form_colors4[0])
                        XText {
                            x: 8
                            y: 10
                            width: parent.width - 16
                            height: 20
                            text: modelData.deviceId
                        }
                        XText {
                            x: 8
                            y: 30
                            width: parent.width - 16
                            height: 20
                            text: modelData.deviceIp
                        }
                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: page.selectDevice(index)
                        }
                    }
                }

                Item {
                    width: parent.width
                    height: 50
                    XTextBox {
                        id: ipInput
                        objectName: "ipInput"
                        x: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 150
                        text: "192.168.1.201"
                    }
                    XButton {
                        objectName: "btnAdd"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 80
                        text: qsTrId("Add")
                        enabled: !page.m_working
                        onClicked: {
                            if (ipInput.text === "") {
                                App.notifyError(2, qsTrId("InvalidIp"))
                                return
                            }
                            page.gbl_deviceManager.node_create(ipInput.text)
                        }
                    }
                }

                XGrid {
                    width: parent.width
                    height: 150
                    rows: 3
                    columns: 4
                    columnWidthArray: [0.25, 0.25, 0.25, 0.25]
                    rowHeightArray: [0.1, 0.1, 0.1]
                    unitMargin: 4

                    XButton {
                        objectName: "btnPlay"
                        iconSource: "qrc:/Icons/play.svg"
                        xtip: qsTrId("Play")
                        onClicked: {
                            var node = page.selectedNode()
                            if (node && page.gbl_device)
                                page.gbl_device.startWork(node)
                        }
                    }
                    XButton {
                        objectName: "btnStop"
                        iconSource: "qrc:/Icons/stop.svg"
                        xtip: qsTrId("Stop")
                        onClicked: page.gbl_device.stopWork()
                    }
                    XButton {
                        objectName: "btnSnap"
                        iconSource: "qrc:/Icons/image.svg"
                        xtip: qsTrId("Snap")
                        onClicked: page.gbl_device.saveImage("")
                    }
                    XButton {
                        objectName: "btnRecord"
                        readonly property bool recording: !!page.gbl_device && page.gbl_device.isRecording
                        iconSource: recording ? "qrc:/Icons/stop.svg" : "qrc:/Icons/record.svg"
                        icon.color: recording ? "#ff0000" : "#cccccc"
                        xtip: recording ? qsTrId("RecordEnd") : qsTrId("RecordBegin")
                        onClicked: {
                            if (recording)
                                page.gbl_device.endSave(2)
                            else
                                page.gbl_device.beginSave("", 2)
                        }
                    }
                    XButton {
                        objectName: "btnFFC"
                        text: "FFC"
                        xtip: qsTrId("FFC")
                        onClicked: page.gbl_device.sendControl(2)
                    }
                    XButton {
                        objectName: "btnChart"
                        text: qsTrId("BtnChart")
                        xtip: qsTrId("DeviceChart")
                        onClicked: App.openView("DeviceChart")
                    }
                    Item {}
                    XComboBox {
                        id: gearCombo
                        objectName: "gearCombo"
                        model: page.gbl_commonManager ? page.gbl_commonManager.gearLevelList : []
                        textRole: "name"
                        xshowIndicator: false
                        // The cell is narrow: the whole name ("Auto") needs the control's padding,
                        // and the list opens wider than the cell.
                        padding: 0
                        popup.width: Math.max(width, 100)
                        visible: !!page.gbl_device && page.gbl_device.gearEnable
                        // A failed write leaves the device's level, which the combo shows again.
                        onActivated: (index) => {
                            if (index < 0 || page.m_selectedDevice < 0 || !page.gbl_device)
                                return
                            page.gbl_device.gearLevel = model[index].value
                            currentIndex = page.gbl_device.gearLevel
                        }
                    }
                    XButton {
                        objectName: "btnUtil"
                        text: qsTrId("BtnUtil")
                        xtip: qsTrId("DeviceUtil")
                        visible: page.m_working
                        onClicked: {
                            var sw = page.gbl_device.softwareId
                            var ip = page.gbl_device.deviceIp
                            var m = page.gbl_deviceManager
                            if (sw.indexOf("Q512K") === 0) {
                                if (m.utilQ512K && m.utilQ512K.init(ip) >= 0)
                                    App.openView("DeviceUtilQ512K")
                            } else if (sw.indexOf("DMV") === 0) {
                                if (m.utilDMV && m.utilDMV.init(ip) >= 0)
                                    App.openView("DeviceUtilDMV")
                            }
                        }
                    }
                }
            }
        }

        // Panel 1: the live canvas.
        Rectangle {
            id: panel1
            objectName: "livePanel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: XTheme.background_color
            enabled: page.m_working

            MeaToolList {
                id: meaToolList
                objectName: "previewMeaToolList"
                x: 0
                y: 5
            }
            // The strip takes the room right of the tool bar, so that it never lies over "More".
            DataState {
                objectName: "previewDataState"
                x: Math.max(parent.width * 0.4, meaToolList.x + meaToolList.childrenRect.width + 4)
                width: parent.width - x
                height: 50
                xmodel: page.gbl_dataState
                xlost: !!page.gbl_device && page.gbl_device.isRecovering
            }
            Item {
                id: canvasArea
                objectName: "canvasArea"
                y: 50
                width: parent.width
                height: parent.height - 50

                XText {
                    objectName: "netdText"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.rightMargin: 10
                    anchors.bottomMargin: 10
                    z: 1
                    color: "cyan"
                    font.pixelSize: 18
                    font.bold: true
                    visible: CApp.debug_netdEnable && page.m_working
                    text: page.gbl_dataState ? "netd(mk): " + Number(page.gbl_dataState.netd).toFixed(1)
                                               + ", sstd(mk): " + Number(page.gbl_dataState.sstd).toFixed(1) : ""
                }
            }
        }

        // Panel 2: image and measurement settings.
        Rectangle {
            Layout.preferredWidth: 280
            Layout.fillHeight: true
            color: XTheme.background_color

            ScrollView {
                id: settingsView
                objectName: "settingsView"
                anchors.fill: parent
                clip: true
                enabled: page.m_working
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                contentWidth: availableWidth

                Column {
                    width: settingsView.availableWidth
                    spacing: 4
                    XHead {
                        width: parent.width
                        height: 50
                        xtext: qsTrId("ImageConfig")
                    }
                    ImageConfig {
                        id: imageConfig
                        objectName: "previewImageConfig"
                        xmodel: page.gbl_imageConfig
                        onXvalueChanged: {
                            view2model()
                            if (page.gbl_device)
                                page.gbl_device.setImageConfig()
                        }
                    }
                    XHead {
                        width: parent.width
                        height: 50
                        xtext: qsTrId("MeaConfig")
                    }
                    MeaConfig {
                        objectName: "previewMeaConfig"
                        xmodel: page.gbl_deviceCanvas ? page.gbl_deviceCanvas.itemSelected : null
                    }
                }
            }
        }
    }

    Component.onCompleted: {
        var canvas = gbl_deviceCanvas
        if (!canvas)
            return
        canvas.parent = canvasArea
        canvas.x = 0
        canvas.y = 0
        canvas.width = Qt.binding(function() { return canvasArea.width })
        canvas.height = Qt.binding(function() { return canvasArea.height })
    }
}
