import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The bar of measuring tools above the live canvas: Select, one button per
// column of the pop-up grid (the last tool chosen from that column) and More.
// The chosen tool goes to the shared canvas manager.
Item {
    id: root
    objectName: "meaToolList"
    width: 240
    height: 40

    property var gbl_commonManager: CApp.commonManager
    property var gbl_tempCanvasManager: CApp.tempCanvasManager
    property var gbl_meaToolList: gbl_commonManager ? gbl_commonManager.meaToolList : []
    property CTypeNameDescIcon placeholder: CTypeNameDescIcon {
        type: -1
    }
    // Row by row; the column of an entry decides which slot button it goes to.
    property var cfg_toolGrid: [entry(1), entry(5), entry(6), entry(9),
                                entry(2), placeholder, entry(7), entry(10),
                                entry(3), placeholder, placeholder, entry(11)]
    property int selectedTool: 0
    property string toolGrid_name: ""
    property string toolGrid_desc: ""
    // The entries shown on the four slot buttons.
    property var slotTools: [entry(1), entry(5), entry(6), entry(9)]

    function entry(t) {
        if (!gbl_meaToolList || t < 0 || t >= gbl_meaToolList.length)
            return placeholder
        return gbl_meaToolList[t]
    }

    function setTool(t) {
        selectedTool = t
        if (gbl_tempCanvasManager)
            gbl_tempCanvasManager.tool = t
    }

    function toolGrid_replaceTool(t) {
        if (t >= 0) {
            for (var i = 0; i < cfg_toolGrid.length; ++i) {
                if (cfg_toolGrid[i].type === t) {
                    var slots = slotTools.slice()
                    slots[i % 4] = cfg_toolGrid[i]
                    slotTools = slots
                    break
                }
            }
            setTool(t)
        }
        toolPopup.close()
    }

    function toolGrid_hoverTool(t) {
        var e = t >= 0 ? entry(t) : placeholder
        toolGrid_name = t >= 0 ? e.name : ""
        toolGrid_desc = t >= 0 ? e.desc : ""
    }

    Connections {
        target: root.gbl_tempCanvasManager || null
        ignoreUnknownSignals: true
        function onToolChanged() {
            root.selectedTool = root.gbl_tempCanvasManager.tool
        }
    }

    Row {
        height: root.height

        XButtonSvg {
            objectName: "meaToolSelect"
            width: 40
            height: root.height
            xtag: root.entry(0)
            iconSource: xtag.icon
            xtip: xtag.name
            xselected: xtag.type === root.selectedTool
            onClicked: root.setTool(xtag.type)
        }
        Repeater {
            model: 4
            XButtonSvg {
                objectName: "meaToolSlot" + index
                width: 40
                height: root.height
                xtag: root.slotTools[index]
                iconSource: xtag.icon
                xtip: xtag.name
                xselected: xtag.type === root.selectedTool
                onClicked: root.setTool(xtag.type)
            }
        }
        Item {
            width: 1
            height: root.height
            XSeperator {
                width: 1
                height: 8
            }
            XSeperator {
                y: parent.height - 8
                width: 1
                height: 8
            }
        }
        XButtonSvg {
            objectName: "meaToolMore"
            width: 40
            height: root.height
            iconSource: "qrc:/Icons/dots-vertical.svg"
            xtip: qsTrId("More")
            xselected: root.selectedTool > 12
            onClicked: toolPopup.open()
        }
    }

    Popup {
        id: toolPopup
        objectName: "meaToolPopup"
        x: 40
        y: root.height
        width: 221
        height: 300
        padding: 0
        background: Rectangle {
            color: "black"
            border.width: 1
            border.color: "#3a3a3a"
        }

        Grid {
            width: 160
            height: 120
            rows: 3
            columns: 4
            Repeater {
                model: root.cfg_toolGrid
                XButtonSvg {
                    objectName: "meaToolGrid" + index
                    width: 40
                    height: 40
                    xtag: modelData
                    iconSource: xtag.icon
                    onClicked: root.toolGrid_replaceTool(xtag.type)
                    onHoveredChanged: {
                        if (hovered)
                            root.toolGrid_hoverTool(xtag.type)
                    }
                }
            }
        }
        XSeperator {
            x: 160
            width: 1
            height: 120
        }
        XButtonSvg {
            id: hideButton
            objectName: "meaToolHide"
            x: 161
            width: 60
            height: 60
            xtag: root.entry(13)
            iconSource: xselected ? "qrc:/Icons/eye-off-outline.svg" : "qrc:/Icons/eye-outline.svg"
            onClicked: {
                if (!root.gbl_tempCanvasManager)
                    return
                var on = !root.gbl_tempCanvasManager.hideAll
                root.gbl_tempCanvasManager.hideAll = on
                xselected = on
            }
            onHoveredChanged: {
                if (hovered)
                    root.toolGrid_hoverTool(13)
            }
        }
        XSeperator {
            y: 120
            width: parent.width
            height: 1
        }
        XText {
            objectName: "meaToolName"
            x: 8
            y: 129
            width: 205
            text: root.toolGrid_name
            font.pixelSize: XTheme.font_size_medium
        }
        XText {
            objectName: "meaToolDesc"
            x: 8
            y: 159
            width: 205
            text: root.toolGrid_desc
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
            verticalAlignment: Text.AlignTop
        }
    }
}
