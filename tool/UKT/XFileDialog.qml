import QtQuick
import QtQuick.Dialogs
import UKT

// fileMode 0 opens a file, 2 saves one; xselectedFile is the chosen local path.
FileDialog {
    readonly property string xselectedFile: XTheme.fn_url2os(selectedFile)
}
