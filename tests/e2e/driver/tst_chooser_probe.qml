import QtQuick
import QtQuick.Dialogs
import QtTest

// The file chooser the program opens (Qt Quick's FileDialog choosing files), alone in a window,
// for the driver to pick a file through: the scenario checks it can before the send page uses it.
// Prints "chosen: <urls>" once a file is chosen; stays open until the driver is done.
Item {
    id: root

    width: 900
    height: 700

    FileDialog {
        id: chooser

        fileMode: FileDialog.OpenFiles
        parentWindow: root.Window.window
        onAccepted: console.warn("chosen:", selectedFiles)
        onRejected: console.warn("chosen: none")
    }

    TestCase {
        name: "chooserProbe"
        when: windowShown

        function test_choose() {
            chooser.open()
            tryVerify(() => chooser.selectedFiles.length > 0 && !chooser.visible, 60000)
        }
    }
}
