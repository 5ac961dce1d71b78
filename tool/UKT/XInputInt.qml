import QtQuick
import UKT

XInputBase {
    id: root
    property bool xreadonly: false
    // Rule type 3 limits the value to xrule_rangeMin..xrule_rangeMax.
    property int xrule_rangeType: 0
    property int xrule_rangeMin: 0
    property int xrule_rangeMax: 0
    xacceptable: box.readOnly || box.acceptableInput
    xvalue: 0

    function init(value) {
        xvalue = value
        box.text = String(value)
    }

    XTextBox {
        id: box
        anchors.fill: parent
        objectName: "xinput_box"
        readOnly: root.xreadonly
        text: String(root.xvalue)
        validator: IntValidator {
            bottom: root.xrule_rangeType === 3 ? root.xrule_rangeMin : -2147483647 - 1
            top: root.xrule_rangeType === 3 ? root.xrule_rangeMax : 2147483647
        }
        onEditingFinished: {
            var v = parseInt(text, 10)
            if (isNaN(v))
                text = String(root.xvalue)
            else
                root.xcommit(v)
        }
    }
}
