import QtQuick
import QtQuick.Controls.Basic
import UKT

TextField {
    id: control
    font.pixelSize: XTheme.font_size
    color: XTheme.text_color
    selectByMouse: true
    background: Rectangle {
        color: control.readOnly ? XTheme.background_color : XTheme.background_color_base
        border.color: control.activeFocus ? XTheme.form_colors4[3] : XTheme.border_color
        radius: 2
    }
}
