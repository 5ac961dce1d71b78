import QtQuick
import UKT

// Text of the views; much of it comes from cameras and files, so it is never
// read as markup (a tag would be drawn, an image fetched).
Text {
    textFormat: Text.PlainText
    color: XTheme.text_color
    font.pixelSize: XTheme.font_size
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
}
