import QtQuick
import QtQuick.Controls.Basic
import UKT

// A check box bound to the row entry's edit_select.
Item {
    id: root
    readonly property var xrowItem: parent ? parent.parent : null
    readonly property var xentry: xrowItem && xrowItem.xview && xrowItem.xview.model && xrowItem.xrow >= 0
                                  ? xrowItem.xview.model[xrowItem.xrow] : null
    implicitWidth: 32
    implicitHeight: 28

    CheckBox {
        id: box
        anchors.centerIn: parent
        enabled: root.xrowItem && root.xrowItem.xview ? root.xrowItem.xview.xselectEnable : false
        checked: root.xentry ? root.xentry.edit_select : false
        onToggled: {
            if (root.xentry) {
                root.xentry.edit_select = checked
                root.xrowItem.xview.xcountSelected()
            }
        }
    }
}
