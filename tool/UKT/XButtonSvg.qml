import QtQuick
import QtQuick.Controls.Basic
import UKT

Button {
    id: control
    property url iconSource: ""
    icon.source: iconSource
    property string xtip: ""
    property bool xselected: false
    property var xtag: null

    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    icon.color: XTheme.text_color
    ToolTip.visible: xtip !== "" && hovered
    ToolTip.text: xtip
    ToolTip.delay: 500
    display: AbstractButton.IconOnly
    background: Rectangle {
        radius: 3
        color: control.xselected ? XTheme.form_colors4[3]
                                 : (control.hovered ? XTheme.form_colors4[2] : "transparent")
    }
}
