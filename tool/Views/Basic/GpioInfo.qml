import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Types of the camera's inputs and outputs. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_GpioInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_input0.init(xmodel.input0)
        row_input1.init(xmodel.input1)
        row_output0.init(xmodel.output0)
        row_output1.init(xmodel.output1)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.input0 = row_input0.xvalue
        xmodel.input1 = row_input1.xvalue
        xmodel.output0 = row_output0.xvalue
        xmodel.output1 = row_output1.xvalue
    }

    XInputEnum {
        id: row_input0
        objectName: "input0"
        xname: qsTrId("Input") + "1"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.input0 : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.gpio_inputTypeList : []
    }
    XInputEnum {
        id: row_input1
        objectName: "input1"
        xname: qsTrId("Input") + "2"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.input1 : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.gpio_inputTypeList : []
    }
    XInputEnum {
        id: row_output0
        objectName: "output0"
        xname: qsTrId("Output") + "1"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.output0 : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.gpio_outputTypeList : []
    }
    XInputEnum {
        id: row_output1
        objectName: "output1"
        xname: qsTrId("Output") + "2"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.output1 : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.gpio_outputTypeList : []
    }
}
