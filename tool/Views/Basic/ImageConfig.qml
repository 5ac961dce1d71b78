import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The image settings of a TempImageConfig. Every edit re-emits xvalueChanged;
// view2model() then writes the inputs into the model.
Column {
    id: root
    objectName: "imageConfig"
    property var xmodel: null
    property var gbl_commonManager: CApp.commonManager
    property real xnameWidth: 120
    property real xvalueWidth: 150
    signal xvalueChanged()
    spacing: 2

    // The stretch takes 0 (off) or 10..50; values in between go to the nearer end.
    function temp2grayAccepted(v) {
        v = Math.round(v)
        if (v > 0 && v < 10)
            return v < 5 ? 0 : 10
        return Math.max(0, Math.min(50, v))
    }

    function view2model() {
        if (!xmodel)
            return
        xmodel.paletteType = in_paletteType.xvalue
        xmodel.strechType = in_strechType.xvalue
        xmodel.gain = in_gain.xvalue
        xmodel.temp2gray = temp2grayAccepted(in_temp2gray.xvalue)
        xmodel.ddeLevel = Math.round(in_ddeLevel.xvalue)
        xmodel.man_enable = in_man_enable.xvalue
        xmodel.man_temp0 = in_man_temp0.xvalue
        xmodel.man_temp1 = in_man_temp1.xvalue
        xmodel.ct_type = in_ct_type.xvalue
        xmodel.ct_temp0 = in_ct_temp0.xvalue
        xmodel.ct_temp1 = in_ct_temp1.xvalue
        xmodel.ct_color0 = XTheme.fn_wordToColor(in_ct_color0.xvalue)
        xmodel.ct_color1 = XTheme.fn_wordToColor(in_ct_color1.xvalue)
    }

    function model2view() {
        if (!xmodel)
            return
        in_paletteType.init(xmodel.paletteType)
        in_strechType.init(xmodel.strechType)
        in_gain.init(xmodel.gain)
        in_temp2gray.init(xmodel.temp2gray)
        in_ddeLevel.init(xmodel.ddeLevel)
        in_man_enable.init(xmodel.man_enable)
        in_man_temp0.init(xmodel.man_temp0)
        in_man_temp1.init(xmodel.man_temp1)
        in_ct_type.init(xmodel.ct_type)
        in_ct_temp0.init(xmodel.ct_temp0)
        in_ct_temp1.init(xmodel.ct_temp1)
        in_ct_color0.init(XTheme.fn_colorToWord(xmodel.ct_color0))
        in_ct_color1.init(XTheme.fn_colorToWord(xmodel.ct_color1))
    }

    onXmodelChanged: model2view()
    Component.onCompleted: model2view()

    XInputEnum {
        id: in_paletteType
        objectName: "in_paletteType"
        xname: qsTrId("IRImage_PaletteType")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xoptions: root.gbl_commonManager ? root.gbl_commonManager.paletteList : []
        onXedited: root.xvalueChanged()
    }
    XInputEnum {
        id: in_strechType
        objectName: "in_strechType"
        xname: qsTrId("IRImage_StrechType")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xoptions: root.gbl_commonManager ? root.gbl_commonManager.strechList : []
        onXedited: root.xvalueChanged()
    }
    XInputFloatSlider {
        id: in_gain
        objectName: "in_gain"
        xname: qsTrId("IRImage_Gain")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xmin: 0.1
        xmax: 10
        xstep: 0.1
        xformat: 1
        onXedited: root.xvalueChanged()
    }
    XInputFloatSlider {
        id: in_temp2gray
        objectName: "in_temp2gray"
        xname: qsTrId("IRImage_Temp2Gray")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xmin: 0
        xmax: 50
        xstep: 1
        xformat: 0
        onXedited: (value) => {
            var v = root.temp2grayAccepted(value)
            if (v !== value)
                in_temp2gray.init(v)
            root.xvalueChanged()
        }
    }
    XInputFloatSlider {
        id: in_ddeLevel
        objectName: "in_ddeLevel"
        xname: qsTrId("IRImage_DDELevel")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xmin: 0
        xmax: 8
        xstep: 1
        xformat: 0
        onXedited: root.xvalueChanged()
    }
    XInputBool {
        id: in_man_enable
        objectName: "in_man_enable"
        xname: qsTrId("IRImage_MTEnable")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        onXedited: root.xvalueChanged()
    }
    XInputFloat {
        id: in_man_temp0
        objectName: "in_man_temp0"
        xname: qsTrId("IRImage_MTTemp0")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xformat: 1
        onXedited: root.xvalueChanged()
    }
    XInputFloat {
        id: in_man_temp1
        objectName: "in_man_temp1"
        xname: qsTrId("IRImage_MTTemp1")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xformat: 1
        onXedited: root.xvalueChanged()
    }
    XInputEnum {
        id: in_ct_type
        objectName: "in_ct_type"
        xname: qsTrId("IRImage_CTType")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xoptions: root.gbl_commonManager ? root.gbl_commonManager.colorTempList : []
        onXedited: root.xvalueChanged()
    }
    XInputFloat {
        id: in_ct_temp0
        objectName: "in_ct_temp0"
        xname: qsTrId("IRImage_CTTemp0")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xformat: 1
        onXedited: root.xvalueChanged()
    }
    XInputFloat {
        id: in_ct_temp1
        objectName: "in_ct_temp1"
        xname: qsTrId("IRImage_CTTemp1")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xformat: 1
        onXedited: root.xvalueChanged()
    }
    XInputColor {
        id: in_ct_color0
        objectName: "in_ct_color0"
        xname: qsTrId("IRImage_CTColor0")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        onXedited: root.xvalueChanged()
    }
    XInputColor {
        id: in_ct_color1
        objectName: "in_ct_color1"
        xname: qsTrId("IRImage_CTColor1")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        onXedited: root.xvalueChanged()
    }
}
