import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Destriping settings. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_DestripInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_type.init(xmodel.type)
        row_s0_radius.init(xmodel.s0_radius)
        row_s0_regular.init(xmodel.s0_regular)
        row_s1_radius.init(xmodel.s1_radius)
        row_s1_regular.init(xmodel.s1_regular)
        row_sub_y.init(xmodel.sub_y)
        row_sub_t.init(xmodel.sub_t)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.type = row_type.xvalue
        xmodel.s0_radius = row_s0_radius.xvalue
        xmodel.s0_regular = row_s0_regular.xvalue
        xmodel.s1_radius = row_s1_radius.xvalue
        xmodel.s1_regular = row_s1_regular.xvalue
        xmodel.sub_y = row_sub_y.xvalue
        xmodel.sub_t = row_sub_t.xvalue
    }

    XInputEnum {
        id: row_type
        objectName: "type"
        xname: qsTrId("DestripInfo_type")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.type : 0
        xoptions: page.gbl_commonManager ? page.gbl_commonManager.destripTypeList : []
    }
    XInputInt {
        id: row_s0_radius
        objectName: "s0_radius"
        xname: qsTrId("DestripInfo_s0_radius")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.s0_radius : 0
    }
    XInputInt {
        id: row_s0_regular
        objectName: "s0_regular"
        xname: qsTrId("DestripInfo_s0_regular")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.s0_regular : 0
    }
    XInputInt {
        id: row_s1_radius
        objectName: "s1_radius"
        xname: qsTrId("DestripInfo_s1_radius")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.s1_radius : 0
    }
    XInputInt {
        id: row_s1_regular
        objectName: "s1_regular"
        xname: qsTrId("DestripInfo_s1_regular")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.s1_regular : 0
    }
    XInputInt {
        id: row_sub_y
        objectName: "sub_y"
        xname: qsTrId("DestripInfo_sub_y")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.sub_y : 0
    }
    XInputInt {
        id: row_sub_t
        objectName: "sub_t"
        xname: qsTrId("DestripInfo_sub_t")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.sub_t : 0
    }
}
