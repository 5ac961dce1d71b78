import QtQuick
import UKT

// The common part of the input rows: a name label and a value panel.
// xvalue is what the row shows; xedited fires only after a user's edit, never on init().
// xacceptable is false while an editable row holds text its validator refuses.
Item {
    id: root
    property string xname: ""
    property bool xacceptable: true
    property real xpanelNameWidth: 120
    property real xpanelValueWidth: 160
    property var xvalue
    default property alias xpanel: panel.data
    signal xedited(var value)

    implicitWidth: xpanelNameWidth + xpanelValueWidth
    implicitHeight: 32

    XText {
        id: nameLabel
        x: 0
        width: root.xpanelNameWidth
        height: root.height
        text: root.xname
    }
    Item {
        id: panel
        x: root.xpanelNameWidth
        width: root.xpanelValueWidth
        height: root.height
    }

    // Stores a value the user entered and reports it, when it differs.
    function xcommit(value) {
        if (xvalue === value)
            return
        xvalue = value
        xedited(value)
    }
}
