import QtQuick
import QtQuick.Dialogs
import QtTest

// The choosers the program opens (Qt Quick's FileDialog choosing files, then its FolderDialog),
// alone in a window, for the driver to pick a file and a folder through: the scenario checks it
// can before the pages use them. Prints "chosen: <urls>" after each.
Item {
    id: root

    width: 900
    height: 700

    FileDialog {
        id: files

        fileMode: FileDialog.OpenFiles
        parentWindow: root.Window.window
        onAccepted: console.warn("chosen:", selectedFiles)
        onRejected: console.warn("chosen: none")
    }

    FolderDialog {
        id: folder

        parentWindow: root.Window.window
        onAccepted: console.warn("chosen:", selectedFolder)
        onRejected: console.warn("chosen: none")
    }

    TestCase {
        name: "chooserProbe"
        when: windowShown

        function test_choose() {
            files.open()
            tryVerify(() => !files.visible, 60000)
            folder.open()
            tryVerify(() => !folder.visible, 60000)
        }
    }
}
