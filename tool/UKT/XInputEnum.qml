import QtQuick
import UKT

// A choice among xoptions (CNameValue entries): shows name, xvalue is value.
XInputBase {
    id: root
    property var xoptions: []
    xvalue: 0

    function xindexOf(value) {
        if (!xoptions)
            return -1
        for (var i = 0; i < xoptions.length; ++i) {
            if (xoptions[i].value === value)
                return i
        }
        return -1
    }
    function init(value) {
        xvalue = value
        box.currentIndex = xindexOf(value)
    }

    XComboBox {
        id: box
        objectName: "xinput_combo"
        anchors.fill: parent
        model: root.xoptions
        textRole: "name"
        currentIndex: root.xindexOf(root.xvalue)
        onActivated: (index) => root.xcommit(root.xoptions[index].value)
    }
}
