import QtQuick
import QtQuick.Dialogs
import UKT

// xcurrentFolder is the chosen folder as a local path.
FolderDialog {
    readonly property string xcurrentFolder: XTheme.fn_url2os(selectedFolder)
}
