import QtQuick
import QtQuick.Controls.Basic
import UKT

XInputBase {
    id: root
    property real xmin: 0
    property real xmax: 1
    property real xstep: 0.01
    property int xformat: 2
    xvalue: 0

    function init(value) {
        xvalue = value
        slider.value = value
    }

    Slider {
        id: slider
        objectName: "xinput_slider"
        x: 0
        width: parent.width - 56
        height: parent.height
        from: root.xmin
        to: root.xmax
        stepSize: root.xstep
        value: root.xvalue
        onMoved: root.xcommit(value)
    }
    XText {
        x: parent.width - 52
        width: 52
        height: parent.height
        text: Number(root.xvalue).toFixed(root.xformat)
    }
}
