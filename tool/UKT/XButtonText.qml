import QtQuick
import QtQuick.Controls.Basic
import UKT

Button {
    id: control
    font.pixelSize: XTheme.font_size
    hoverEnabled: true
    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.hovered ? XTheme.form_colors4[3] : XTheme.text_color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {}
}
