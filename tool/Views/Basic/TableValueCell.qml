import QtQuick
import UKT 1.0

// One editable number of a table row, shown to one decimal. A finished edit
// writes the number into xitem's property xprop at once; text that is not a
// finite number is dropped and the shown value restored.
Item {
    id: root
    property var xitem: null
    property string xprop: ""
    readonly property real xvalue: xitem ? xitem[xprop] : 0
    implicitWidth: 100
    implicitHeight: 40

    function xshow() {
        box.text = Number(root.xvalue).toFixed(1)
    }
    onXvalueChanged: xshow()

    XTextBox {
        id: box
        objectName: "cell_" + root.xprop
        width: Math.min(80, root.width)
        height: 32
        anchors.centerIn: parent
        text: Number(root.xvalue).toFixed(1)
        onEditingFinished: {
            var v = Number(text)
            if (root.xitem && text.trim() !== "" && isFinite(v))
                root.xitem[root.xprop] = v
            root.xshow()
        }
    }
}
