import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Placeholder of the application settings, opened at a position with xopen(x, y).
Popup {
    id: view
    objectName: "AppConfig"
    width: 600
    height: 400
    modal: true
    closePolicy: Popup.CloseOnEscape
    background: Rectangle {
        color: XTheme.background_color
        border.color: XTheme.border_color
    }

    function xopen(px, py) {
        x = px
        y = py
        open()
    }

    XHead {
        width: parent.width
        xtext: qsTrId("AppConfig")
    }
}
