import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0
import "../"

// The tool's own settings, edited on a private copy that Save hands to the
// settings manager (which writes AppConfig.bin only when something changed).
Popup {
    id: view
    objectName: "AppConfig"
    property var gbl_commonManager: CApp.commonManager
    property var gbl_configManager: CApp.configManager
    property real cfg_xnameWidth: 200
    property real cfg_xvalueWidth: 300
    property real cfg_width: cfg_xnameWidth + cfg_xvalueWidth + 4

    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 4
    Overlay.modal: Rectangle { color: "#00000000" }
    background: Rectangle {
        color: XTheme.background_color_base
        border.width: 1
        border.color: XTheme.border_color
    }
    onClosed: xclose()
    onOpened: if (!view.activeFocus) view.forceActiveFocus()

    CAppConfig {
        id: copy
    }

    function xopen(px, py) {
        if (opened)
            close()
        x = px
        y = py
        copy.cls2cls(gbl_configManager.config)
        row_language.init(copy.language)
        row_saveDir.init(copy.saveDir)
        row_chartUpdateInterval.init(copy.chartUpdateInterval)
        row_chartFifoSize.init(copy.chartFifoSize)
        row_displayFpsMax.init(copy.displayFpsMax)
        open()
    }
    function xclose() {
        if (opened)
            close()
    }
    function getfn() {
        return copy.saveDir
    }
    function setfn(fn) {
        var path = XTheme.fn_url2os(fn)
        copy.saveDir = path
        row_saveDir.init(path)
    }
    function save() {
        // Ends an edit in progress first, so that its value is in the copy.
        view.contentItem.forceActiveFocus()
        var result = gbl_configManager.save(copy)
        close()
        return result
    }

    contentItem: Column {
        spacing: 10

        Rectangle {
            width: view.cfg_width
            height: 40
            color: XTheme.background_color
            XText {
                x: 10
                height: parent.height
                text: qsTrId("Settings")
                font.pixelSize: XTheme.font_size_medium
            }
        }
        XInputEnum {
            id: row_language
            objectName: "language"
            xname: qsTrId("Language")
            xpanelNameWidth: view.cfg_xnameWidth
            xpanelValueWidth: view.cfg_xvalueWidth
            xoptions: view.gbl_commonManager ? view.gbl_commonManager.languageList : []
            onXedited: (value) => copy.language = value
        }
        XText {
            objectName: "languageNote"
            x: view.cfg_xnameWidth
            width: view.cfg_xvalueWidth
            text: qsTrId("LanguageNextStart")
            wrapMode: Text.WordWrap
        }
        Item {
            width: view.cfg_width
            height: 80
            XInputString {
                id: row_saveDir
                objectName: "saveDir"
                height: 80
                xname: qsTrId("SaveDir")
                xpanelNameWidth: view.cfg_xnameWidth
                xpanelValueWidth: view.cfg_xvalueWidth - 40
                onXedited: (value) => copy.saveDir = value
            }
            XButton {
                x: row_saveDir.width + 4
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                iconSource: "qrc:/Icons/folder-open-outline.svg"
                onClicked: App.openFolderDialog(0, view)
            }
        }
        XInputInt {
            id: row_chartUpdateInterval
            objectName: "chartUpdateInterval"
            xname: qsTrId("ChartUpdateInterval")
            xpanelNameWidth: view.cfg_xnameWidth
            xpanelValueWidth: view.cfg_xvalueWidth - 40
            onXedited: (value) => copy.chartUpdateInterval = value
        }
        XInputInt {
            id: row_chartFifoSize
            objectName: "chartFifoSize"
            xname: qsTrId("ChartFifoSize")
            xpanelNameWidth: view.cfg_xnameWidth
            xpanelValueWidth: view.cfg_xvalueWidth - 40
            onXedited: (value) => copy.chartFifoSize = value
        }
        XInputInt {
            id: row_displayFpsMax
            objectName: "displayFpsMax"
            xname: qsTrId("DisplayFpsMax")
            xpanelNameWidth: view.cfg_xnameWidth
            xpanelValueWidth: view.cfg_xvalueWidth - 40
            onXedited: (value) => copy.displayFpsMax = value
        }
        Rectangle {
            width: view.cfg_width
            height: 40
            color: XTheme.background_color
            XButton {
                objectName: "btnSave"
                x: parent.width - 80 - 20 - 80
                anchors.verticalCenter: parent.verticalCenter
                width: 80
                height: 30
                text: qsTrId("Save")
                onClicked: view.save()
            }
            XButton {
                objectName: "btnCancel"
                x: parent.width - 80
                anchors.verticalCenter: parent.verticalCenter
                width: 80
                height: 30
                text: qsTrId("Cancel")
                onClicked: view.close()
            }
        }
    }
}
