pragma Singleton
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Dialogs
import UKT 1.0
import Thalox 1.0

// Opens every view on demand and keeps it for reuse; runs the shared file and
// folder dialogs and formats result messages.
QtObject {
    id: app
    property var main: null
    property var gbl_commonManager: CApp.commonManager
    // Entries {url, view}; a view is created at its first opening and never destroyed.
    property var viewList: []

    property XFileDialog fileDialog: XFileDialog {
        property int xfunc: -1
        property var xtag: null
        parentWindow: app.main
        onAccepted: {
            if (xfunc === 0)
                xtag.fn_openAll(xselectedFile)
            else if (xfunc === 3)
                xtag.fn_openBad(xselectedFile)
            else if (xfunc === 4)
                xtag.fn_saveBad(xselectedFile)
        }
    }

    property XFolderDialog folderDialog: XFolderDialog {
        property int xfunc: -1
        property var xtag: null
        parentWindow: app.main
        onAccepted: {
            if (xfunc === 0)
                xtag.setfn(xcurrentFolder)
        }
    }

    function viewUrl(urlShort) {
        return "qrc:/Views/" + urlShort + ".qml"
    }

    function findEntry(url) {
        for (var i = 0; i < viewList.length; ++i) {
            if (viewList[i].url === url)
                return viewList[i]
        }
        return null
    }

    function getView(urlShort) {
        var entry = findEntry(viewUrl(urlShort))
        return entry ? entry.view : null
    }

    // Returns the view, or null when it cannot be made; the entry stays so that
    // the next call tries again.
    function openView(urlShort) {
        var url = viewUrl(urlShort)
        var entry = findEntry(url)
        if (!entry) {
            entry = { url: url, view: null }
            viewList.push(entry)
        }
        if (!entry.view) {
            var component = Qt.createComponent(url)
            if (component.status === Component.Ready)
                entry.view = component.createObject(main.contentItem)
            if (!entry.view) {
                console.warn("openView " + urlShort + ": " + component.errorString())
                return null
            }
        }
        if (urlShort === "Basic/AppConfig")
            entry.view.xopen((main.width - entry.view.width) / 2, (main.height - entry.view.height) / 2)
        else
            entry.view.open()
        return entry.view
    }

    function closeView(urlShort) {
        var view = getView(urlShort)
        if (view)
            view.close()
    }

    function notifyError(type, msg) {
        main.notifyError(type, msg)
    }

    // A camera's status in the device table: the operation, and for a failure
    // its code and what the code means.
    function notifyErrorNode(node, code, operation, path) {
        node.edit_info = CApp.commonManager.statusText(operation, code, path ? path : "")
    }

    // A notification of an operation's outcome, with the file where there is one.
    function notifyResult(operation, code, path) {
        notifyError(code < 0 ? 3 : 0, CApp.commonManager.statusText(operation, code, path ? path : ""))
    }

    function openFileDialog(xfunc, xtag) {
        if (xfunc === 0) {
            fileDialog.fileMode = FileDialog.OpenFile
            fileDialog.nameFilters = ["bin (*.bin)", "cust (*.cust)", "cust2 (*.cust2)", "bad (*.bad)", "gaowen (*.gaowen)"]
            fileDialog.title = qsTrId("OpenFile")
        } else if (xfunc === 3) {
            fileDialog.fileMode = FileDialog.OpenFile
            fileDialog.nameFilters = ["bad (*.bad)"]
            fileDialog.title = qsTrId("OpenFile")
        } else if (xfunc === 4) {
            fileDialog.fileMode = FileDialog.SaveFile
            // A fresh name in the save folder: the dialog starts there and its Save
            // button is usable at once (it stays disabled while no file is chosen).
            fileDialog.selectedFile = XTheme.fn_os2url(CApp.configManager.config.saveDir + "/"
                                                       + Qt.formatDateTime(new Date(), "yyyyMMdd-hhmmss") + ".bad")
            fileDialog.nameFilters = ["bad (*.bad)"]
            fileDialog.title = qsTrId("SaveFile")
        } else {
            console.log("invalid xfunc " + xfunc)
            return
        }
        fileDialog.acceptLabel = xfunc === 4 ? qsTrId("Save") : qsTrId("Open")
        fileDialog.rejectLabel = qsTrId("Cancel")
        fileDialog.xfunc = xfunc
        fileDialog.xtag = xtag
        fileDialog.open()
        // The dialog starts in the save folder (a save dialog without a chosen
        // file would start in the process's working folder).
        fileDialog.currentFolder = XTheme.fn_os2url(CApp.configManager.config.saveDir)
    }

    function openFolderDialog(xfunc, xtag) {
        if (xfunc !== 0) {
            console.log("invalid xfunc " + xfunc)
            return
        }
        folderDialog.title = qsTrId("SelectFolder")
        folderDialog.currentFolder = XTheme.fn_os2url(xtag.getfn())
        folderDialog.xfunc = xfunc
        folderDialog.xtag = xtag
        folderDialog.open()
    }
}
