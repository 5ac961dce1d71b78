import QtQuick
import UKT

XInputBase {
    id: root
    property bool xreadonly: false
    // The text shows as dots (passwords).
    property bool xpassword: false
    xacceptable: box.readOnly || box.acceptableInput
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
        echoMode: root.xpassword ? TextInput.Password : TextInput.Normal
        text: root.xvalue
        onEditingFinished: root.xcommit(text)
    }
}
