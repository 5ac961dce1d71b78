import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import UKT

// A modal popup over its window with a title bar and an inner panel of
// xinterWidth x xinterHeight. Content declared inside goes into xcontentLoader.
// The close button reports clicked(false); the owner decides whether to close.
Popup {
    id: root
    property string xtitle: ""
    property real xinterWidth: 400
    property real xinterHeight: 300
    property alias xcontentLoader: content
    default property alias xcontent: content.data
    signal clicked(bool ok)

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : xinterWidth
    height: parent ? parent.height : xinterHeight
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: "#80000000" }
    // Escape reaches the popup only through the focus: a dialog made and shown
    // in one step does not take it by itself at its first opening.
    onOpened: if (!root.activeFocus) root.forceActiveFocus()

    contentItem: Item {
        Rectangle {
            id: panel
            objectName: "xpopup_panel"
            width: root.xinterWidth
            height: root.xinterHeight + titleBar.height
            anchors.centerIn: parent
            color: XTheme.background_color
            border.color: XTheme.border_color

            Rectangle {
                id: titleBar
                width: parent.width
                height: 36
                color: XTheme.background_color_base
                border.color: XTheme.border_color
                XText {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 40
                    text: root.xtitle
                    font.pixelSize: XTheme.font_size_medium
                }
                XButtonText {
                    objectName: "xpopup_close"
                    anchors.right: parent.right
                    width: 36
                    height: parent.height
                    text: "\u2715"
                    onClicked: root.clicked(false)
                }
            }
            Item {
                id: content
                objectName: "xpopup_content"
                y: titleBar.height
                width: root.xinterWidth
                height: root.xinterHeight
            }
        }
    }
}
