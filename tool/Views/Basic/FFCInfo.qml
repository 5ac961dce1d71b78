import QtQuick
import QtQuick.Controls
import UKT 1.0
import Thalox 1.0

// Timing of the flat-field correction. Rows show the group's values through model2view and
// write them back through view2model; nothing reaches the camera from here.
Column {
    id: page
    objectName: "page_FFCInfo"
    spacing: 2
    property var xmodel: null
    property real xnameWidth: 150
    property real xvalueWidth: 200
    property var gbl_commonManager: CApp.commonManager

    function model2view() {
        if (!xmodel)
            return
        row_frames_skipped_after_open.init(xmodel.frames_skipped_after_open)
        row_frames_skipped_after_close.init(xmodel.frames_skipped_after_close)
        row_frames_accumlated_when_closed.init(xmodel.frames_accumlated_when_closed)
        row_time_interval.init(xmodel.time_interval)
        row_temp_interval.init(xmodel.temp_interval)
        row_nst_enable.init(xmodel.nst_enable)
        row_af_rebound.init(xmodel.af_rebound)
        row_fpa_shutter.init(xmodel.fpa_shutter)
        row_time_interval_sec.init(xmodel.time_interval_sec)
    }
    function view2model() {
        if (!xmodel)
            return
        xmodel.frames_skipped_after_open = row_frames_skipped_after_open.xvalue
        xmodel.frames_skipped_after_close = row_frames_skipped_after_close.xvalue
        xmodel.frames_accumlated_when_closed = row_frames_accumlated_when_closed.xvalue
        xmodel.time_interval = row_time_interval.xvalue
        xmodel.temp_interval = row_temp_interval.xvalue
        xmodel.nst_enable = row_nst_enable.xvalue
        xmodel.af_rebound = row_af_rebound.xvalue
        xmodel.fpa_shutter = row_fpa_shutter.xvalue
        xmodel.time_interval_sec = row_time_interval_sec.xvalue
    }

    XInputInt {
        id: row_frames_skipped_after_open
        objectName: "frames_skipped_after_open"
        xname: qsTrId("FramesSkippedAfterOpen")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.frames_skipped_after_open : 0
        xreadonly: true
    }
    XInputInt {
        id: row_frames_skipped_after_close
        objectName: "frames_skipped_after_close"
        xname: qsTrId("FramesSkippedAfterClose")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.frames_skipped_after_close : 0
        xreadonly: true
    }
    XInputInt {
        id: row_frames_accumlated_when_closed
        objectName: "frames_accumlated_when_closed"
        xname: qsTrId("FramesAccumlatedWhenClosed")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.frames_accumlated_when_closed : 0
        xreadonly: true
    }
    XInputInt {
        id: row_time_interval
        objectName: "time_interval"
        xname: qsTrId("TimeInterval")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.time_interval : 0
    }
    XInputInt {
        id: row_temp_interval
        objectName: "temp_interval"
        xname: qsTrId("TempInterval") + "(mK)"
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.temp_interval : 0
    }
    XInputBool {
        id: row_nst_enable
        objectName: "nst_enable"
        xname: qsTrId("NSTEnable")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.nst_enable : false
    }
    XInputInt {
        id: row_af_rebound
        objectName: "af_rebound"
        xname: qsTrId("AFRebound")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.af_rebound : 0
    }
    XInputInt {
        id: row_fpa_shutter
        objectName: "fpa_shutter"
        xname: qsTrId("FPAShutter")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.fpa_shutter : 0
        visible: false
    }
    XInputInt {
        id: row_time_interval_sec
        objectName: "time_interval_sec"
        xname: qsTrId("TimeIntervalSec")
        xpanelNameWidth: page.xnameWidth
        xpanelValueWidth: page.xvalueWidth
        xvalue: page.xmodel ? page.xmodel.time_interval_sec : 0
    }
}
