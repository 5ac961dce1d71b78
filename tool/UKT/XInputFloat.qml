import QtQuick
import UKT

XInputBase {
    id: root
    property int xformat: 2
    property bool xreadonly: false
    xacceptable: box.readOnly || box.acceptableInput
    xvalue: 0

    function init(value) {
        xvalue = value
        box.text = Number(value).toFixed(xformat)
    }

    XTextBox {
        id: box
        anchors.fill: parent
        objectName: "xinput_box"
        readOnly: root.xreadonly
        text: Number(root.xvalue).toFixed(root.xformat)
        validator: DoubleValidator { decimals: root.xformat; notation: DoubleValidator.StandardNotation }
        onEditingFinished: {
            var v = parseFloat(text)
            if (isNaN(v))
                text = Number(root.xvalue).toFixed(root.xformat)
            else
                root.xcommit(v)
        }
    }
}
