import QtQuick
import QtQuick.Controls.Basic
import UKT

// A table: a head of column names and one XListRow per model entry.
// xcurrentRow is the clicked row (-1 for none); xselectRows counts the entries
// whose edit_select is set.
Rectangle {
    id: root
    property alias model: list.model
    property alias delegate: list.delegate
    property var xcolumnNameArray: []
    property var xcolumnWidthArray: []
    property bool xselectEnable: false
    property int xcurrentRow: -1
    property int xselectRows: 0
    readonly property alias xlist: list

    color: XTheme.background_color_base
    border.color: XTheme.border_color
    clip: true

    function xcountSelected() {
        var n = 0
        var m = list.model
        var count = m ? (m.length !== undefined ? m.length : (m.count !== undefined ? m.count : 0)) : 0
        for (var i = 0; i < count; ++i) {
            var entry = m[i] !== undefined ? m[i] : (m.get ? m.get(i) : null)
            if (entry && entry.edit_select)
                ++n
        }
        xselectRows = n
        return n
    }

    onModelChanged: {
        xcurrentRow = -1
        xcountSelected()
    }

    Row {
        id: head
        height: 28
        Repeater {
            model: root.xcolumnNameArray
            delegate: Rectangle {
                required property int index
                required property var modelData
                width: index < root.xcolumnWidthArray.length ? root.xcolumnWidthArray[index] : 80
                height: head.height
                color: XTheme.background_color
                border.color: XTheme.border_color
                XText {
                    anchors.fill: parent
                    anchors.leftMargin: 4
                    text: modelData
                }
            }
        }
    }

    ListView {
        id: list
        anchors.fill: parent
        anchors.topMargin: head.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
    }
}
