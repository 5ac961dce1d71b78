import QtQuick
import UKT

Text {
    color: XTheme.text_color
    font.pixelSize: XTheme.font_size
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
}
