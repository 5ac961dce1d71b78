import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Texts the camera draws into its video. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_CameraOSDInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_loc_enable.init(xmodel.loc_enable)
        row_loc_x.init(xmodel.loc_x)
        row_loc_y.init(xmodel.loc_y)
        row_loc_name.init(xmodel.loc_name)
        row_time_enable.init(xmodel.time_enable)
        row_time_x.init(xmodel.time_x)
        row_time_y.init(xmodel.time_y)
        row_color.init(XTheme.fn_colorToWord(xmodel.color))
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.loc_enable = row_loc_enable.xvalue
        xmodel.loc_x = row_loc_x.xvalue
        xmodel.loc_y = row_loc_y.xvalue
        xmodel.loc_name = row_loc_name.xvalue
        xmodel.time_enable = row_time_enable.xvalue
        xmodel.time_x = row_time_x.xvalue
        xmodel.time_y = row_time_y.xvalue
        xmodel.color = XTheme.fn_wordToColor(row_color.xvalue)
    }

    XInputBool {
        id: row_loc_enable
        objectName: "loc_enable"
        xname: qsTrId("LocationEnable")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.loc_enable : false
    }
    XInputInt {
        id: row_loc_x
        objectName: "loc_x"
        xname: qsTrId("LocationX")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.loc_x : 0
    }
    XInputInt {
        id: row_loc_y
        objectName: "loc_y"
        xname: qsTrId("LocationY")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.loc_y : 0
    }
    XInputString {
        id: row_loc_name
        objectName: "loc_name"
        xname: qsTrId("LocationName")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.loc_name : ""
    }
    XInputBool {
        id: row_time_enable
        objectName: "time_enable"
        xname: qsTrId("TimeEnable")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.time_enable : false
    }
    XInputInt {
        id: row_time_x
        objectName: "time_x"
        xname: qsTrId("TimeX")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.time_x : 0
    }
    XInputInt {
        id: row_time_y
        objectName: "time_y"
        xname: qsTrId("TimeY")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.time_y : 0
    }
    XInputColor {
        id: row_color
        objectName: "color"
        xname: qsTrId("Color")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? XTheme.fn_colorToWord(page.xmodel.color) : 0
    }
}
