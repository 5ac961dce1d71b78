import QtQuick
import Thalox.Temp 1.0

Item {
    width: 1040
    height: 512
    TempCanvas {
        objectName: "canvas"
        x: 0
        y: 0
        width: 640
        height: 512
    }
    TempChart {
        objectName: "chart"
        x: 640
        y: 0
        width: 400
        height: 512
    }
}
