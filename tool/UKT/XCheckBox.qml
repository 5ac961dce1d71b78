import QtQuick
import QtQuick.Controls.Basic
import UKT

CheckBox {
    id: control
    property color textColor: XTheme.text_color
    font.pixelSize: XTheme.font_size
    contentItem: Text {
        textFormat: Text.PlainText
        text: control.text
        font: control.font
        color: control.textColor
        verticalAlignment: Text.AlignVCenter
        leftPadding: control.indicator.width + control.spacing
    }
}
