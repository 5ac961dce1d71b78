import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// The settings of one measurement item (a TempCanvasItemBase). The whole-frame
// item (meaType 0) keeps its name, colour, text position and fix fixed.
Column {
    id: root
    objectName: "meaConfig"
    property var xmodel: null
    property var gbl_commonManager: CApp.commonManager
    property real xnameWidth: 120
    property real xvalueWidth: 150
    spacing: 2
    readonly property bool xeditable: !!xmodel && xmodel.meaType !== 0

    function model2view() {
        if (!xmodel)
            return
        in_meaName.init(xmodel.meaName)
        in_meaColor.init(XTheme.fn_colorToWord(xmodel.meaColor))
        in_textPos.init(xmodel.textPos)
        in_trackHigh.init(xmodel.meaFlags_trackHigh)
        in_trackLow.init(xmodel.meaFlags_trackLow)
        in_fixEnable.init(xmodel.fixEnable)
        in_fixEmi.init(xmodel.fixEmi)
        in_fixReflectTemp.init(xmodel.fixReflectTemp)
    }

    function writeFix() {
        if (xmodel)
            xmodel.set_fix(in_fixEnable.xvalue, in_fixEmi.xvalue, in_fixReflectTemp.xvalue)
    }

    onXmodelChanged: model2view()
    Component.onCompleted: model2view()

    XInputString {
        id: in_meaName
        enabled: root.xeditable
        objectName: "in_meaName"
        xname: qsTrId("MeaName")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        onXedited: (value) => {
            if (root.xmodel)
                root.xmodel.meaName = value
        }
    }
    XInputColor {
        id: in_meaColor
        enabled: root.xeditable
        objectName: "in_meaColor"
        xname: qsTrId("MeaColor")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        onXedited: (value) => {
            if (root.xmodel)
                root.xmodel.meaColor = XTheme.fn_wordToColor(value)
        }
    }
    XInputEnum {
        id: in_textPos
        enabled: root.xeditable
        objectName: "in_textPos"
        xname: qsTrId("TextPos")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xoptions: root.gbl_commonManager ? root.gbl_commonManager.textPosList : []
        onXedited: (value) => {
            if (root.xmodel)
                root.xmodel.textPos = value
        }
    }
    XInputBool {
        id: in_trackHigh
        enabled: !!root.xmodel
        objectName: "in_trackHigh"
        xname: qsTrId("TrackHigh")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        onXedited: (value) => {
            if (root.xmodel)
                root.xmodel.meaFlags_trackHigh = value
        }
    }
    XInputBool {
        id: in_trackLow
        enabled: !!root.xmodel
        objectName: "in_trackLow"
        xname: qsTrId("TrackLow")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        onXedited: (value) => {
            if (root.xmodel)
                root.xmodel.meaFlags_trackLow = value
        }
    }
    XInputBool {
        id: in_fixEnable
        enabled: root.xeditable
        objectName: "in_fixEnable"
        xname: qsTrId("FixEnable")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        onXedited: root.writeFix()
    }
    XInputFloat {
        id: in_fixEmi
        enabled: root.xeditable
        objectName: "in_fixEmi"
        xname: qsTrId("FixEmi")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xformat: 2
        onXedited: root.writeFix()
    }
    XInputFloat {
        id: in_fixReflectTemp
        enabled: root.xeditable
        objectName: "in_fixReflectTemp"
        xname: qsTrId("FixReflectTemp")
        xpanelNameWidth: root.xnameWidth
        xpanelValueWidth: root.xvalueWidth
        xformat: 2
        onXedited: root.writeFix()
    }
}
