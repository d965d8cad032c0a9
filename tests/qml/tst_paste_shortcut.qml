import QtQuick
import QtTest
import Plimo.Send
import PlimoTest

Item {
    id: root

    width: 900
    height: 700

    // Puts text on the system clipboard.
    TextEdit {
        id: clipboardWriter

        visible: false

        function put(text) {
            clipboardWriter.text = text
            clipboardWriter.selectAll()
            clipboardWriter.copy()
        }
    }

    Component {
        id: sceneComponent

        Item {
            property alias page: sendPage
            property alias field: field

            anchors.fill: parent

            TransferPage {
                id: sendPage

                anchors.fill: parent
                context: TestSendPage
            }

            TextInput {
                id: field

                width: 200
                height: 30
            }
        }
    }

    Component {
        id: dialogComponent

        ClipboardReceiveDialog {
            anchors.fill: parent
            senderName: "Pixel"
            text: "received"
        }
    }

    TestCase {
        name: "PasteShortcut"
        when: windowShown

        property var seen: []

        function noteText() {
            seen = seen.concat([scene.page.selection.clipboardText])
        }

        property var scene: null

        function cleanup() {
            if (scene)
                scene.page.selection.stateChanged.disconnect(noteText)
            scene = null
        }

        // Ctrl+V reaches the selection only while no dialog or other field holds the focus.
        function test_pasteOnlyWhenThePageHasTheKeys() {
            scene = createTemporaryObject(sceneComponent, root)
            scene.page.selection.removeClipboardText()
            seen = []
            scene.page.selection.stateChanged.connect(noteText)

            clipboardWriter.put("behind the dialog")
            const dialog = createTemporaryObject(dialogComponent, scene)
            tryVerify(() => dialog.activeFocus)
            keyClick(Qt.Key_V, Qt.ControlModifier)

            clipboardWriter.put("into the field")
            scene.field.forceActiveFocus()
            keyClick(Qt.Key_V, Qt.ControlModifier)
            compare(scene.field.text, "into the field")

            clipboardWriter.put("for the page")
            dialog.destroy()
            scene.page.forceActiveFocus()
            keyClick(Qt.Key_V, Qt.ControlModifier)
            tryCompare(scene.page.selection, "clipboardText", "for the page")
            verify(seen.indexOf("behind the dialog") < 0, JSON.stringify(seen))
            verify(seen.indexOf("into the field") < 0, JSON.stringify(seen))
            scene.page.selection.removeClipboardText()
        }
    }
}
