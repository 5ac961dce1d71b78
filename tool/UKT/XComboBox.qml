import QtQuick
import QtQuick.Controls.Basic
import UKT

ComboBox {
    id: control
    property bool xshowIndicator: true
    font.pixelSize: XTheme.font_size
    indicator.visible: xshowIndicator
    contentItem: Text {
        textFormat: Text.PlainText
        leftPadding: 8
        text: control.displayText
        font: control.font
        color: XTheme.text_color
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        color: control.hovered ? XTheme.form_colors4[2] : XTheme.form_colors4[0]
        border.color: XTheme.border_color
        radius: 2
    }
}
