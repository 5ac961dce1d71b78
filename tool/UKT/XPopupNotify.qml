import QtQuick
import QtQuick.Controls.Basic
import UKT

// A short message that closes by itself: type 0 success, 1 to 3 warnings and failures.
Popup {
    id: root
    property int xtype: 0
    property string xmessage: ""
    property int xtimeout: 2500

    function xopen(type, msg) {
        xtype = type
        xmessage = msg
        hideTimer.restart()
        open()
    }

    width: 400
    height: 50
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle {
        radius: 4
        color: root.xtype === 0 ? "#2e7d32" : (root.xtype === 1 ? "#b26a00" : XTheme.color_danger)
        border.color: XTheme.border_color
    }
    contentItem: XText {
        objectName: "xnotify_text"
        horizontalAlignment: Text.AlignHCenter
        text: root.xmessage
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }
    Timer {
        id: hideTimer
        interval: root.xtimeout
        onTriggered: root.close()
    }
}
