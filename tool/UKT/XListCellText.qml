import QtQuick
import UKT

Item {
    property string xtext: ""
    implicitWidth: 80
    implicitHeight: 28
    XText {
        anchors.fill: parent
        anchors.leftMargin: 4
        text: parent.xtext
    }
}
