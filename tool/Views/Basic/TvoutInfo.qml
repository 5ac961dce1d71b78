import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Analogue output, image colours and the H.264 encoder. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_TvoutInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_enableTvout.init(xmodel.enableTvout)
        row_zoom.init(xmodel.zoom)
        row_xuiDisplayFlags.init(xmodel.xuiDisplayFlags)
        row_paletteType.init(xmodel.paletteType)
        row_strechType.init(xmodel.strechType)
        row_gain.init(xmodel.gain)
        row_temp2gray.init(xmodel.temp2gray)
        row_ddeLevel.init(xmodel.ddeLevel)
        row_man_enable.init(xmodel.man_enable)
        row_man_temp0.init(xmodel.man_temp0)
        row_man_temp1.init(xmodel.man_temp1)
        row_ct_type.init(xmodel.ct_type)
        row_ct_temp0.init(xmodel.ct_temp0)
        row_ct_temp1.init(xmodel.ct_temp1)
        row_ct_color0.init(XTheme.fn_colorToWord(xmodel.ct_color0))
        row_ct_color1.init(XTheme.fn_colorToWord(xmodel.ct_color1))
        row_h264_bitrate.init(xmodel.h264_bitrate)
        row_h264_gopSize.init(xmodel.h264_gopSize)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.enableTvout = row_enableTvout.xvalue
        xmodel.zoom = row_zoom.xvalue
        xmodel.xuiDisplayFlags = row_xuiDisplayFlags.xvalue
        xmodel.paletteType = row_paletteType.xvalue
        xmodel.strechType = row_strechType.xvalue
        xmodel.gain = row_gain.xvalue
        xmodel.temp2gray = row_temp2gray.xvalue
        xmodel.ddeLevel = row_ddeLevel.xvalue
        xmodel.man_enable = row_man_enable.xvalue
        xmodel.man_temp0 = row_man_temp0.xvalue
        xmodel.man_temp1 = row_man_temp1.xvalue
        xmodel.ct_type = row_ct_type.xvalue
        xmodel.ct_temp0 = row_ct_temp0.xvalue
        xmodel.ct_temp1 = row_ct_temp1.xvalue
        xmodel.ct_color0 = XTheme.fn_wordToColor(row_ct_color0.xvalue)
        xmodel.ct_color1 = XTheme.fn_wordToColor(row_ct_color1.xvalue)
        xmodel.h264_bitrate = row_h264_bitrate.xvalue
        xmodel.h264_gopSize = row_h264_gopSize.xvalue
    }

    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("Tvout")
    }
    XInputBool {
        id: row_enableTvout
        objectName: "enableTvout"
        xname: qsTrId("Enable")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.enableTvout : false
    }
    XInputEnum {
        id: row_zoom
        objectName: "zoom"
        xname: qsTrId("Zoom")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.zoom : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.zoomList : []
    }
    XInputInt {
        id: row_xuiDisplayFlags
        objectName: "xuiDisplayFlags"
        xname: qsTrId("DisplayFlags")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.xuiDisplayFlags : 0
    }
    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("IRImage")
    }
    XInputEnum {
        id: row_paletteType
        objectName: "paletteType"
        xname: qsTrId("IRImage_PaletteType")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.paletteType : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.paletteList : []
    }
    XInputEnum {
        id: row_strechType
        objectName: "strechType"
        xname: qsTrId("IRImage_StrechType")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.strechType : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.strechList : []
    }
    XInputFloat {
        id: row_gain
        objectName: "gain"
        xname: qsTrId("IRImage_Gain")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.gain : 0
        xformat: 2
    }
    XInputFloatSlider {
        id: row_temp2gray
        objectName: "temp2gray"
        xname: qsTrId("IRImage_Temp2Gray")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.temp2gray : 0
        xmin: 0
        xmax: 50
        xstep: 1
        xformat: 0
    }
    XInputInt {
        id: row_ddeLevel
        objectName: "ddeLevel"
        xname: qsTrId("IRImage_DDELevel")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.ddeLevel : 0
    }
    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("IRImage_MT")
    }
    XInputBool {
        id: row_man_enable
        objectName: "man_enable"
        xname: qsTrId("IRImage_MTEnable")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.man_enable : false
    }
    XInputFloat {
        id: row_man_temp0
        objectName: "man_temp0"
        xname: qsTrId("IRImage_MTTemp0")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.man_temp0 : 0
        xformat: 2
    }
    XInputFloat {
        id: row_man_temp1
        objectName: "man_temp1"
        xname: qsTrId("IRImage_MTTemp1")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.man_temp1 : 0
        xformat: 2
    }
    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("IRImage_CT")
    }
    XInputEnum {
        id: row_ct_type
        objectName: "ct_type"
        xname: qsTrId("IRImage_CTType")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.ct_type : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.colorTempList : []
    }
    XInputFloat {
        id: row_ct_temp0
        objectName: "ct_temp0"
        xname: qsTrId("IRImage_CTTemp0")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.ct_temp0 : 0
        xformat: 2
    }
    XInputFloat {
        id: row_ct_temp1
        objectName: "ct_temp1"
        xname: qsTrId("IRImage_CTTemp1")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.ct_temp1 : 0
        xformat: 2
    }
    XInputColor {
        id: row_ct_color0
        objectName: "ct_color0"
        xname: qsTrId("IRImage_CTColor0")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? XTheme.fn_colorToWord(page.xmodel.ct_color0) : 0
    }
    XInputColor {
        id: row_ct_color1
        objectName: "ct_color1"
        xname: qsTrId("IRImage_CTColor1")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? XTheme.fn_colorToWord(page.xmodel.ct_color1) : 0
    }
    XHead {
        width: page.xnameWidth + page.xvalueWidth
        xtext: qsTrId("H264")
    }
    XInputInt {
        id: row_h264_bitrate
        objectName: "h264_bitrate"
        xname: qsTrId("H264_Bitrate") + "(bps)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.h264_bitrate : 0
    }
    XInputInt {
        id: row_h264_gopSize
        objectName: "h264_gopSize"
        xname: qsTrId("H264_GopSize")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.h264_gopSize : 0
    }
}
