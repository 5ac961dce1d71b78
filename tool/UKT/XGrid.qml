import QtQuick

// Places its children row by row into cells. A width or height of 1 or more is
// pixels; values below 1 share the room the fixed ones leave, in proportion.
Item {
    id: root
    property int rows: 1
    property int columns: 1
    property var columnWidthArray: []
    property var rowHeightArray: []
    property real unitMargin: 0

    function xsizes(array, count, total) {
        var sizes = []
        var fixed = 0
        var shares = 0
        for (var i = 0; i < count; ++i) {
            var v = (array && i < array.length) ? Number(array[i]) : 0
            if (v >= 1)
                fixed += v
            else
                shares += v
        }
        var room = Math.max(0, total - fixed - unitMargin * Math.max(0, count - 1))
        for (var j = 0; j < count; ++j) {
            var w = (array && j < array.length) ? Number(array[j]) : 0
            sizes.push(w >= 1 ? w : (shares > 0 ? room * w / shares : 0))
        }
        return sizes
    }

    function xlayout() {
        var widths = xsizes(columnWidthArray, columns, width)
        var heights = rowHeightArray && rowHeightArray.length > 0 ? xsizes(rowHeightArray, rows, height) : null
        var y = 0
        var cell = 0
        for (var r = 0; r < rows; ++r) {
            var h = heights ? heights[r] : height
            var x = 0
            for (var c = 0; c < columns; ++c) {
                if (cell < children.length) {
                    var item = children[cell]
                    item.x = x
                    item.y = y
                    item.width = widths[c]
                    item.height = h
                }
                ++cell
                x += widths[c] + unitMargin
            }
            y += h + unitMargin
        }
    }

    onWidthChanged: xlayout()
    onHeightChanged: xlayout()
    onChildrenChanged: xlayout()
    onColumnWidthArrayChanged: xlayout()
    onRowHeightArrayChanged: xlayout()
    onRowsChanged: xlayout()
    onColumnsChanged: xlayout()
    onUnitMarginChanged: xlayout()
    Component.onCompleted: xlayout()
}
