import QtQuick
import UKT

// A row of tab titles. xcurrentIndex starts at 0 and its change signal fires once
// when the tab is complete, so the owner shows its first page.
Rectangle {
    id: root
    property var xnames: []
    property int xcurrentIndex: 0

    color: XTheme.background_color
    implicitWidth: tabs.implicitWidth
    implicitHeight: 40

    Row {
        id: tabs
        anchors.fill: parent
        Repeater {
            model: root.xnames
            delegate: Rectangle {
                required property int index
                required property var modelData
                objectName: "xtab_" + index
                width: Math.max(80, title.implicitWidth + 24)
                height: tabs.height
                color: index === root.xcurrentIndex ? XTheme.tab_colors4[3]
                                                    : (area.containsMouse ? XTheme.tab_colors4[2] : XTheme.tab_colors4[0])
                XText {
                    id: title
                    anchors.centerIn: parent
                    text: modelData
                    font.pixelSize: XTheme.font_size_medium
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.xcurrentIndex = index
                }
            }
        }
    }

    Component.onCompleted: root.xcurrentIndexChanged()
}
