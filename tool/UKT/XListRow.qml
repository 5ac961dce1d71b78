import QtQuick
import UKT

// One row of an XListView: its cells are laid out by the view's column widths.
Rectangle {
    id: root
    property var xview: null
    property int xrow: -1
    default property alias xcells: cells.data

    width: xview ? xview.width : implicitWidth
    height: 28
    opacity: enabled ? 1.0 : 0.45
    color: xview && xview.xcurrentRow === xrow ? XTheme.form_colors4[3]
                                               : (area.containsMouse ? XTheme.form_colors4[2] : "transparent")

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            if (root.xview)
                root.xview.xcurrentRow = root.xrow
        }
    }

    Row {
        id: cells
        height: parent.height
        onChildrenChanged: root.xsizeCells()
    }

    function xsizeCells() {
        if (!xview)
            return
        for (var i = 0; i < cells.children.length; ++i) {
            var w = xview.xcolumnWidthArray
            cells.children[i].width = i < w.length ? w[i] : 80
            cells.children[i].height = height
        }
    }

    onXviewChanged: xsizeCells()
    Component.onCompleted: xsizeCells()
}
