import QtQuick
import QtTest
import UKT 1.0

// XGrid cell sizes, XTab's change on completion, XListView selection.
Item {
    id: root
    width: 1000
    height: 600

    Component {
        id: gridComponent
        XGrid {
            width: 1000
            height: 50
            Repeater {
                model: 7
                Item {}
            }
        }
    }

    Component {
        id: tabComponent
        XTab {
            property int changes: 0
            width: 300
            xnames: ["Preview", "Config"]
            onXcurrentIndexChanged: ++changes
        }
    }

    Component {
        id: entryComponent
        QtObject {
            property string name
            property bool edit_select: false
        }
    }

    XListView {
        id: list
        y: 100
        width: 400
        height: 300
        xcolumnNameArray: ["", "Name"]
        xcolumnWidthArray: [40, 200]
        xselectEnable: true
        delegate: XListRow {
            required property int index
            required property var modelData
            xview: list
            xrow: index
            XListCellSelect {}
            XListCellText { xtext: modelData.name }
        }
    }

    TestCase {
        name: "Layout"
        when: windowShown

        function init() {
            failOnWarning(/.?/)
        }

        function widthsOf(grid) {
            var w = []
            for (var i = 0; i < grid.children.length; ++i) {
                if (grid.children[i].width !== undefined && !(grid.children[i] instanceof Repeater))
                    w.push(Math.round(grid.children[i].width * 100) / 100)
            }
            return w
        }

        function test_grid_widths_data() {
            return [
                { tag: "main bar", columns: 7, widths: [300, 0.1, 120, 120, 120, 50, 5], margin: 0,
                  want: [300, 285, 120, 120, 120, 50, 5] },
                { tag: "two shares", columns: 3, widths: [100, 0.25, 0.75], margin: 0, want: [100, 225, 675] },
                { tag: "margins", columns: 3, widths: [100, 0.5, 100], margin: 10, want: [100, 780, 100] },
                { tag: "all fixed", columns: 2, widths: [10, 20], margin: 0, want: [10, 20] },
            ]
        }
        function test_grid_widths(data) {
            var grid = createTemporaryObject(gridComponent, root,
                                             { columns: data.columns, columnWidthArray: data.widths,
                                               unitMargin: data.margin })
            verify(grid)
            var cells = []
            var x = []
            for (var i = 0; i < data.columns; ++i) {
                cells.push(Math.round(grid.children[i].width * 100) / 100)
                x.push(grid.children[i].x)
            }
            compare(cells, data.want)
            compare(x[1], data.want[0] + data.margin)
        }

        function test_grid_row_heights() {
            var grid = createTemporaryObject(gridComponent, root,
                                             { rows: 2, columns: 2, height: 100, columnWidthArray: [0.5, 0.5],
                                               rowHeightArray: [30, 0.1] })
            compare(grid.children[0].height, 30)
            compare(grid.children[2].height, 70)
            compare(grid.children[2].y, 30)
            compare(grid.children[1].x, 500)
        }

        function test_tab_changes_once_on_completion() {
            var tab = createTemporaryObject(tabComponent, root)
            compare(tab.xcurrentIndex, 0)
            compare(tab.changes, 1)
            waitForRendering(tab)
            mouseClick(tab, 150, 20)
            compare(tab.xcurrentIndex, 1)
            compare(tab.changes, 2)
            mouseClick(tab, 150, 20)
            compare(tab.changes, 2)
        }

        function test_list_selection() {
            var entries = []
            for (var i = 0; i < 3; ++i)
                entries.push(createTemporaryObject(entryComponent, root, { name: "cam" + i }))
            list.model = entries
            compare(list.xcurrentRow, -1)
            compare(list.xselectRows, 0)
            waitForRendering(list)
            // Rows start under the 28-pixel head.
            mouseClick(list, 300, 28 + 28 + 14)
            compare(list.xcurrentRow, 1)
            mouseClick(list, 20, 28 + 2 * 28 + 14)
            compare(list.xselectRows, 1)
            verify(entries[2].edit_select)
            mouseClick(list, 20, 28 + 14)
            compare(list.xselectRows, 2)
            mouseClick(list, 20, 28 + 14)
            compare(list.xselectRows, 1)
            verify(!entries[0].edit_select)
            grabImage(root).save(screenshotDir + "/tool_ukt_list.png")
            list.model = entries.slice(0, 1)
            compare(list.xcurrentRow, -1)
            compare(list.xselectRows, 0)
        }
    }
}
