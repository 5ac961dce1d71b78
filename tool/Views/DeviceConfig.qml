import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0
import "./Basic"

// One camera's settings, group by group: the list of groups on the left, the
// page of the current group on the right, Apply at the bottom. The configurator
// is logged in when the dialog opens; every way of closing it logs it out.
XPopup {
    id: view
    objectName: "DeviceConfig"
    xtitle: qsTrId("DeviceConfig")
    xinterWidth: 800
    xinterHeight: 600

    property var gbl_deviceManager: CApp.deviceManager
    property var gbl_deviceConfiger: gbl_deviceManager ? gbl_deviceManager.deviceConfiger : null
    property string currentConfigId: "CameraBasicInfo"
    property var currentConfigView: page_CameraBasicInfo
    property int currentConfigType: 1
    property var gbl_configList: [
        { id: QT_TRID_NOOP("System"), entries: [{ id: QT_TRID_NOOP("CameraBasicInfo"), type: 1 }, { id: QT_TRID_NOOP("FixInfo"), type: 2 }] },
        { id: QT_TRID_NOOP("Network"), entries: [{ id: QT_TRID_NOOP("CameraNetworkInfo"), type: 3 }, { id: QT_TRID_NOOP("CameraTimeInfo"), type: 4 }] },
        { id: QT_TRID_NOOP("Interface"), entries: [{ id: QT_TRID_NOOP("TvoutInfo"), type: 5 }, { id: QT_TRID_NOOP("SerialPortInfo"), type: 7 },
                                     { id: QT_TRID_NOOP("GpioInfo"), type: 8 }, { id: QT_TRID_NOOP("CameraOSDInfo"), type: 6 }] },
        { id: QT_TRID_NOOP("Advance"), entries: [{ id: QT_TRID_NOOP("FFCInfo"), type: 9 }, { id: QT_TRID_NOOP("DestripInfo"), type: 10 },
                                   { id: QT_TRID_NOOP("DenoiseInfo"), type: 11 }] },
        { id: QT_TRID_NOOP("Plugin"), entries: [{ id: QT_TRID_NOOP("CameraPluginInfo"), type: 12 }, { id: QT_TRID_NOOP("GB28181Info"), type: 13 }] },
        { id: QT_TRID_NOOP("Test"), entries: [], type: 100 }
    ]
    property real cfg_leftWidth: 200
    property real cfg_spacing: 4
    property real cfg_rightX: cfg_leftWidth + cfg_spacing
    property real cfg_rightWidth: xinterWidth - cfg_rightX
    // The pages leave room for the vertical scroll bar, so no input reaches the panel's edge.
    property real cfg_pageWidth: cfg_rightWidth - 16
    property real cfg_bottomHeight: 40

    onClicked: (ok) => view.xclose()
    onOpened: {
        setCurrentConfig("CameraBasicInfo")
        page_TestInfo.model2view()
    }
    // Escape closes too: the configurator must not stay logged in.
    onClosed: {
        if (gbl_deviceConfiger)
            gbl_deviceConfiger.stopWork()
    }
    Component.onCompleted: setCurrentConfig("CameraBasicInfo")

    function pageOf(id) {
        switch (id) {
        case "CameraBasicInfo": return page_CameraBasicInfo
        case "FixInfo": return page_FixInfo
        case "CameraNetworkInfo": return page_CameraNetworkInfo
        case "CameraTimeInfo": return page_CameraTimeInfo
        case "TvoutInfo": return page_TvoutInfo
        case "SerialPortInfo": return page_SerialPortInfo
        case "GpioInfo": return page_GpioInfo
        case "CameraOSDInfo": return page_CameraOSDInfo
        case "FFCInfo": return page_FFCInfo
        case "DestripInfo": return page_DestripInfo
        case "DenoiseInfo": return page_DenoiseInfo
        case "CameraPluginInfo": return page_CameraPluginInfo
        case "GB28181Info": return page_GB28181Info
        case "TestInfo": return page_TestInfo
        }
        return null
    }
    function typeOf(id) {
        if (id === "TestInfo")
            return 100
        for (var g = 0; g < gbl_configList.length; ++g) {
            var entries = gbl_configList[g].entries
            for (var e = 0; e < entries.length; ++e) {
                if (entries[e].id === id)
                    return entries[e].type
            }
        }
        return -1
    }

    function setCurrentConfig(id) {
        var page = pageOf(id)
        var type = typeOf(id)
        if (!page)
            return
        currentConfigView = page
        currentConfigType = type
        currentConfigId = id
        if (type <= 13 && gbl_deviceConfiger && gbl_deviceConfiger.getConfig(type) >= 0)
            page.model2view()
        scroll.contentHeight = page.height
    }

    // Returns the configurator's result; a refused entry, a group not read in
    // this login or a value that cannot be stored is told in a notification.
    function applyCurrentConfig() {
        if (!gbl_deviceConfiger)
            return 0
        var result = gbl_deviceConfiger.applyPage(currentConfigType, currentConfigView)
        var message = gbl_deviceConfiger.resultMessage(result)
        if (message !== "")
            App.notifyError(1, message)
        return result
    }

    function xclose() {
        if (gbl_deviceConfiger)
            gbl_deviceConfiger.stopWork()
        close()
    }

    Item {
        id: body
        width: view.xinterWidth
        height: view.xinterHeight

        ScrollView {
            id: leftList
            width: view.cfg_leftWidth
            height: body.height - view.cfg_bottomHeight
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            clip: true

            Column {
                width: view.cfg_leftWidth
                Repeater {
                    model: view.gbl_configList
                    delegate: Column {
                        required property var modelData
                        width: view.cfg_leftWidth
                        Rectangle {
                            objectName: "group_" + modelData.id
                            width: view.cfg_leftWidth
                            height: 40
                            readonly property string xid: modelData.entries.length > 0 ? modelData.entries[0].id : "TestInfo"
                            color: modelData.entries.length === 0 && view.currentConfigId === "TestInfo" ? XTheme.tab_colors4[2]
                                   : (headArea.containsMouse ? XTheme.tab_colors4[1] : XTheme.tab_colors4[0])
                            XText {
                                x: 10
                                height: parent.height
                                text: qsTrId(modelData.id)
                                font.pixelSize: XTheme.font_size_medium
                            }
                            MouseArea {
                                id: headArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: view.setCurrentConfig(parent.xid)
                            }
                        }
                        Repeater {
                            model: modelData.entries
                            delegate: Rectangle {
                                required property var modelData
                                objectName: "entry_" + modelData.id
                                width: view.cfg_leftWidth
                                height: 30
                                color: view.currentConfigId === modelData.id ? XTheme.tab_colors4[2]
                                       : (entryArea.containsMouse ? XTheme.tab_colors4[1] : XTheme.tab_colors4[0])
                                XText {
                                    x: 30
                                    height: parent.height
                                    text: qsTrId(modelData.id)
                                    font.bold: true
                                    font.pixelSize: XTheme.font_size
                                }
                                MouseArea {
                                    id: entryArea
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onClicked: view.setCurrentConfig(modelData.id)
                                }
                            }
                        }
                    }
                }
            }
        }

        ScrollView {
            id: scroll
            objectName: "configScroll"
            x: view.cfg_rightX
            width: view.cfg_rightWidth
            height: body.height - view.cfg_bottomHeight
            contentWidth: view.cfg_rightWidth
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            clip: true

            Item {
                width: view.cfg_rightWidth
                height: view.currentConfigView ? view.currentConfigView.height : 0

                CameraBasicInfo {
                    id: page_CameraBasicInfo
                    visible: view.currentConfigId === "CameraBasicInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.basicInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                FixInfo {
                    id: page_FixInfo
                    visible: view.currentConfigId === "FixInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.fixInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                CameraNetworkInfo {
                    id: page_CameraNetworkInfo
                    visible: view.currentConfigId === "CameraNetworkInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.networkInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                CameraTimeInfo {
                    id: page_CameraTimeInfo
                    visible: view.currentConfigId === "CameraTimeInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.timeInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                TvoutInfo {
                    id: page_TvoutInfo
                    visible: view.currentConfigId === "TvoutInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.tvoutInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                SerialPortInfo {
                    id: page_SerialPortInfo
                    visible: view.currentConfigId === "SerialPortInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.serialPortInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                GpioInfo {
                    id: page_GpioInfo
                    visible: view.currentConfigId === "GpioInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.gpioInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                CameraOSDInfo {
                    id: page_CameraOSDInfo
                    visible: view.currentConfigId === "CameraOSDInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.osdInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                FFCInfo {
                    id: page_FFCInfo
                    visible: view.currentConfigId === "FFCInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.ffcInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                DestripInfo {
                    id: page_DestripInfo
                    visible: view.currentConfigId === "DestripInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.destripInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                DenoiseInfo {
                    id: page_DenoiseInfo
                    visible: view.currentConfigId === "DenoiseInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.denoiseInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                CameraPluginInfo {
                    id: page_CameraPluginInfo
                    visible: view.currentConfigId === "CameraPluginInfo"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.pluginInfo : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                GB28181Info {
                    id: page_GB28181Info
                    visible: view.currentConfigId === "GB28181Info"
                    xmodel: view.gbl_deviceConfiger ? view.gbl_deviceConfiger.gb28181Info : null
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
                TestInfo {
                    id: page_TestInfo
                    visible: view.currentConfigId === "TestInfo"
                    xnameWidth: view.cfg_pageWidth * 0.45
                    xvalueWidth: view.cfg_pageWidth * 0.55
                }
            }
        }

        Rectangle {
            y: body.height - view.cfg_bottomHeight
            width: body.width
            height: view.cfg_bottomHeight
            color: XTheme.background_color
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                XButton {
                    objectName: "btnApply"
                    width: 100
                    height: 32
                    text: qsTrId("Apply")
                    onClicked: view.applyCurrentConfig()
                }
                XButton {
                    objectName: "btnApplyAndClose"
                    width: 200
                    height: 32
                    text: qsTrId("ApplyAndClose")
                    onClicked: {
                        view.applyCurrentConfig()
                        view.xclose()
                    }
                }
            }
        }
    }
}
