import QtQuick
import UKT

XInputBase {
    id: root
    xvalue: false

    function init(value) {
        xvalue = !!value
        box.checked = !!value
    }

    XCheckBox {
        id: box
        objectName: "xinput_check"
        anchors.verticalCenter: parent.verticalCenter
        checked: !!root.xvalue
        onToggled: root.xcommit(checked)
    }
}
