import QtQuick
import UKT

Item {
    property string xtext: ""
    property int xfontSize: XTheme.font_size_medium
    implicitHeight: 32
    implicitWidth: label.implicitWidth + 16

    XText {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 8
        text: parent.xtext
        font.pixelSize: parent.xfontSize
        font.bold: true
    }
}
