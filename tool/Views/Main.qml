import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import UKT 1.0
import Thalox 1.0
import "./Basic"

ApplicationWindow {
    id: window
    objectName: "mainWindow"
    width: 1200
    height: 800
    // The smallest window in which every page and the preview's bars stay usable.
    minimumWidth: 1024
    minimumHeight: 640
    visible: true
    color: XTheme.background_color_base
    title: CApp.appName + " v" + CApp.appVersion

    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_nodeList: gbl_deviceManager ? gbl_deviceManager.nodeList : null
    property var gbl_deviceConfiger: gbl_deviceManager ? gbl_deviceManager.deviceConfiger : null
    property var gbl_custEditor: gbl_deviceManager ? gbl_deviceManager.custEditor : null
    property var gbl_weijuEditor: gbl_deviceManager ? gbl_deviceManager.weijuEditor : null
    property var gbl_fixdistEditor: gbl_deviceManager ? gbl_deviceManager.fixdistEditor : null
    property int cfg_tabHeight: 54
    property var m_subView: previewPage

    // The node the shown page has selected, or null.
    function selectedNode() {
        var index = m_subView ? m_subView.m_selectedDevice : -1
        if (index < 0 || !gbl_nodeList || index >= gbl_nodeList.length)
            return null
        return gbl_nodeList[index]
    }

    function notifyError(type, msg) {
        notifyPopup.xopen(type, msg)
    }

    function confirmOp(title, msg, cb) {
        confirmPopup.xtitle = title
        confirmPopup.xmessage = msg
        confirmPopup.xcallback = cb
        confirmPopup.open()
    }

    // A snapshot or recording that could not be written: its code and its file.
    Connections {
        target: window.gbl_deviceManager ? window.gbl_deviceManager.device : null
        ignoreUnknownSignals: true
        function onSaveFailed(code, path) {
            var operation = path.endsWith(".jpg") ? qsTrId("Snap")
                          : (code === -197 ? qsTrId("RecordEnd") : qsTrId("RecordBegin"))
            window.notifyError(3, CApp.commonManager.statusText(operation, code, path))
        }
    }

    function popupCali_show() {
        var p = caliButton.mapToItem(window.contentItem, 0, caliButton.height)
        caliPopup.x = p.x
        caliPopup.y = p.y
        caliPopup.open()
    }

    Rectangle {
        id: topBar
        width: parent.width
        height: 50
        color: XTheme.background_color

        XGrid {
            anchors.fill: parent
            rows: 1
            columns: 7
            columnWidthArray: [300, 0.1, 120, 120, 120, 50, 5]

            XTab {
                id: tab
                objectName: "mainTab"
                xnames: [qsTrId("Preview"), qsTrId("Config")]
                color: XTheme.background_color
                onXcurrentIndexChanged: window.m_subView = xcurrentIndex === 0 ? previewPage : configPage
            }
            Item {}
            Item {
                XButton {
                    objectName: "btnDeviceConfig"
                    anchors.centerIn: parent
                    width: 100
                    text: qsTrId("DeviceConfig")
                    onClicked: {
                        var node = window.selectedNode()
                        if (!node || !window.gbl_deviceConfiger)
                            return
                        if (window.gbl_deviceConfiger.startWork(node) >= 0)
                            App.openView("DeviceConfig")
                    }
                }
            }
            Item {
                XButton {
                    objectName: "btnDeviceCust"
                    anchors.centerIn: parent
                    width: 100
                    text: qsTrId("DeviceCust")
                    onClicked: {
                        var node = window.selectedNode()
                        if (!node || !window.gbl_custEditor)
                            return
                        if (window.gbl_custEditor.init(node.deviceIp) >= 0)
                            App.openView("DeviceCust")
                    }
                }
            }
            Item {
                XButton {
                    id: caliButton
                    objectName: "btnDeviceCali"
                    anchors.centerIn: parent
                    width: 100
                    text: qsTrId("DeviceCali")
                    onClicked: {
                        if (window.selectedNode())
                            window.popupCali_show()
                    }
                }
            }
            Item {
                XButton {
                    objectName: "btnAppConfig"
                    anchors.centerIn: parent
                    width: 40
                    iconSource: "qrc:/Icons/cog.svg"
                    onClicked: App.openView("Basic/AppConfig")
                }
            }
            Item {}
        }
    }

    MainPreview {
        id: previewPage
        objectName: "previewPage"
        y: window.cfg_tabHeight
        width: parent.width
        height: parent.height - window.cfg_tabHeight
        visible: window.m_subView === previewPage
    }
    MainConfig {
        id: configPage
        objectName: "configPage"
        y: window.cfg_tabHeight
        width: parent.width
        height: parent.height - window.cfg_tabHeight
        visible: window.m_subView === configPage
    }

    Popup {
        id: caliPopup
        objectName: "caliPopup"
        width: 140
        height: 84
        padding: 6
        background: Rectangle {
            color: "black"
            border.width: 1
            border.color: "#3a3a3a"
        }
        contentItem: Column {
            spacing: 4
            XButton {
                width: 128
                text: qsTrId("DeviceWeiJu")
                onClicked: {
                    var node = window.selectedNode()
                    if (node && window.gbl_weijuEditor && window.gbl_weijuEditor.init(node.deviceIp) >= 0) {
                        App.openView("DeviceWeiJu")
                        caliPopup.close()
                    }
                }
            }
            XButton {
                width: 128
                text: qsTrId("DeviceFixDist")
                onClicked: {
                    var node = window.selectedNode()
                    if (node && window.gbl_fixdistEditor && window.gbl_fixdistEditor.init(node.deviceIp) >= 0) {
                        App.openView("DeviceFixDist")
                        caliPopup.close()
                    }
                }
            }
        }
    }

    XPopupNotify {
        id: notifyPopup
        objectName: "notifyPopup"
        width: 400
        height: 50
        x: (window.width - width) / 2
        y: (window.height - height) / 2
    }

    XPopup {
        id: confirmPopup
        objectName: "confirmPopup"
        property string xmessage: ""
        property var xcallback: null
        xinterWidth: 400
        xinterHeight: 100
        onClicked: (ok) => confirmPopup.close()

        Row {
            anchors.centerIn: parent
            spacing: 40
            XButton {
                objectName: "confirmOk"
                width: 100
                height: 32
                text: qsTrId("OK")
                onClicked: {
                    if (confirmPopup.xcallback)
                        confirmPopup.xcallback()
                    confirmPopup.close()
                }
            }
            XButton {
                objectName: "confirmCancel"
                width: 100
                height: 32
                text: qsTrId("Cancel")
                onClicked: confirmPopup.close()
            }
        }
    }

    Component.onCompleted: {
        App.main = window
        if (gbl_deviceManager)
            gbl_deviceManager.node_refresh()
    }
}
