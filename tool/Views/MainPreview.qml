import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Placeholder of the page; m_selectedDevice is the selected node's index, -1 for none.
Rectangle {
    id: page
    property int m_selectedDevice: -1
    color: XTheme.background_color_base

    XText {
        anchors.centerIn: parent
        text: qsTrId("MainPreview")
    }
}
