import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Controls.impl
import UKT

Button {
    id: control
    property url iconSource: ""
    icon.source: iconSource
    property string xtip: ""

    font.pixelSize: XTheme.font_size
    icon.color: XTheme.text_color
    icon.width: 20
    icon.height: 20
    hoverEnabled: true
    ToolTip.visible: xtip !== "" && hovered
    ToolTip.text: xtip
    ToolTip.delay: 500

    contentItem: Row {
        spacing: 4
        IconImage {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.icon.source != ""
            source: control.icon.source
            color: control.icon.color
            sourceSize.width: control.icon.width
            sourceSize.height: control.icon.height
            width: visible ? control.icon.width : 0
            height: control.icon.height
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.enabled ? XTheme.text_color : XTheme.border_color
        }
    }
    background: Rectangle {
        radius: 3
        color: control.down ? XTheme.form_colors4[1] : (control.hovered ? XTheme.form_colors4[2] : XTheme.form_colors4[0])
        border.color: XTheme.border_color
    }
}
