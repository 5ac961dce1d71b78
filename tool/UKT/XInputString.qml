import QtQuick
import UKT

XInputBase {
    id: root
    property bool xreadonly: false
    xvalue: ""

    function init(value) {
        xvalue = value
        box.text = value
    }

    XTextBox {
        id: box
        anchors.fill: parent
        objectName: "xinput_box"
        readOnly: root.xreadonly
        text: root.xvalue
        onEditingFinished: root.xcommit(text)
    }
}
