import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The live readings of a TempDataState: names in the first row, values below.
Item {
    id: root
    objectName: "dataState"
    property var xmodel: null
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
            text: root.xmodel ? root.xfixed(root.xmodel.fps) : ""
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_shell"
            text: root.xmodel ? root.xfixed(root.xmodel.shellTemp) : ""
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_gpi"
            text: root.xmodel ? String(root.xmodel.gpioInput) : ""
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_max"
            text: root.xmodel ? root.xfixed(root.xmodel.maxTemp) : ""
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_avg"
            text: root.xmodel ? root.xfixed(root.xmodel.avgTemp) : ""
            horizontalAlignment: Text.AlignHCenter
        }
        XText {
            objectName: "dataState_min"
            text: root.xmodel ? root.xfixed(root.xmodel.minTemp) : ""
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
