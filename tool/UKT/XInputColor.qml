import QtQuick
import UKT

// A colour word 0xAARRGGBB, shown as a swatch and edited as hex text.
XInputBase {
    id: root
    xacceptable: box.readOnly || box.acceptableInput
    xvalue: 0

    function xtext(value) {
        var v = (Number(value) >>> 0).toString(16).toUpperCase()
        while (v.length < 8)
            v = "0" + v
        return "#" + v
    }
    function init(value) {
        xvalue = value
        box.text = xtext(value)
    }

    Rectangle {
        x: 0
        width: 28
        height: parent.height
        color: XTheme.fn_wordToColor(root.xvalue)
        border.color: XTheme.border_color
    }
    XTextBox {
        id: box
        objectName: "xinput_box"
        x: 32
        width: parent.width - 32
        height: parent.height
        text: root.xtext(root.xvalue)
        validator: RegularExpressionValidator { regularExpression: /#?[0-9A-Fa-f]{1,8}/ }
        onEditingFinished: {
            var v = parseInt(text.replace("#", ""), 16)
            if (isNaN(v))
                text = root.xtext(root.xvalue)
            else
                root.xcommit(v >>> 0)
        }
    }
}
