import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The live readings of a TempDataState: names in the first row, values below.
Item {
    id: root
    objectName: "dataState"
    property var xmodel: null
    // The camera stopped sending: the values are the last ones received.
    property bool xlost: false
    // Hidden, the strip reads nothing, so that new values do not redraw the window.
    readonly property var m_model: root.visible ? root.xmodel : null
    implicitWidth: 480
    implicitHeight: 50

    function xfixed(v) {
        return Number(v).toFixed(1)
    }

    XGrid {
        anchors.fill: parent
        rows: 2
        columns: 6
        columnWidthArray: [0.1, 0.1, 0.1, 0.1, 0.1, 0.1]
        rowHeightArray: [0.1, 0.1]

        XText {
            text: qsTrId("FPS")
            color: "cyan"
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            text: qsTrId("Shell")
            color: "cyan"
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            text: qsTrId("GPI")
            color: "cyan"
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            text: qsTrId("Max")
            color: "cyan"
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            text: qsTrId("Avg")
            color: "cyan"
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            text: qsTrId("Min")
            color: "cyan"
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_fps"
            text: root.m_model ? root.xfixed(root.m_model.fps) : ""
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_shell"
            text: root.m_model ? root.xfixed(root.m_model.shellTemp) : ""
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_gpi"
            text: root.m_model ? String(root.m_model.gpioInput) : ""
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_max"
            text: root.m_model ? root.xfixed(root.m_model.maxTemp) : ""
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_avg"
            text: root.m_model ? root.xfixed(root.m_model.avgTemp) : ""
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_min"
            text: root.m_model ? root.xfixed(root.m_model.minTemp) : ""
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Rectangle {
        objectName: "dataState_lost"
        // Beside the frame rate, which shows 0 meanwhile.
        x: parent.width / 6
        width: parent.width - x
        height: parent.height
        visible: root.xlost
        color: XTheme.color_danger
        opacity: 0.85
        XText {
            anchors.fill: parent
            horizontalAlignment: Text.AlignHCenter
            text: qsTrId("ConnectionLost")
        }
    }
}
