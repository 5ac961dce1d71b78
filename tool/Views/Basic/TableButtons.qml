import QtQuick
import UKT 1.0
import ".."

// Get and Set on the camera, Load and Save of the local file, for an editor
// view with model2view() and view2model().
XGrid {
    id: root
    property var xeditor: null
    property var xview: null
    width: 590
    height: 40
    rows: 1
    columns: 5
    columnWidthArray: [0.2, 0.2, 0.2, 0.2, 0.2]
    unitMargin: 4

    function xreport(operation, r, show) {
        if (r >= 0 && show)
            xview.model2view()
        App.notifyResult(operation, r, "")
    }

    XButton {
        objectName: "table_get"
        text: qsTrId("Get")
        onClicked: root.xreport(qsTrId("Get"), root.xeditor.downloadMem(0), true)
    }
    XButton {
        objectName: "table_set"
        text: qsTrId("Set")
        onClicked: {
            root.xview.view2model()
            root.xreport(qsTrId("Set"), root.xeditor.uploadMem(0), false)
        }
    }
    Item {}
    XButton {
        objectName: "table_load"
        text: qsTrId("Load")
        onClicked: root.xreport(qsTrId("Load"), root.xeditor.load(""), true)
    }
    XButton {
        objectName: "table_save"
        text: qsTrId("Save")
        onClicked: {
            root.xview.view2model()
            root.xreport(qsTrId("Save"), root.xeditor.save(""), false)
        }
    }
}
