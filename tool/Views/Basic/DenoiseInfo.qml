import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Denoising settings. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_DenoiseInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_type.init(xmodel.type)
        row_gf_radius.init(xmodel.gf_radius)
        row_gf_regular.init(xmodel.gf_regular)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.type = row_type.xvalue
        xmodel.gf_radius = row_gf_radius.xvalue
        xmodel.gf_regular = row_gf_regular.xvalue
    }

    XInputEnum {
        id: row_type
        objectName: "type"
        xname: qsTrId("DenoiseInfo_type")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.type : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.denoiseTypeList : []
    }
    XInputInt {
        id: row_gf_radius
        objectName: "gf_radius"
        xname: qsTrId("DenoiseInfo_gf_radius")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.gf_radius : 0
    }
    XInputInt {
        id: row_gf_regular
        objectName: "gf_regular"
        xname: qsTrId("DenoiseInfo_gf_regular")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.gf_regular : 0
    }
}
