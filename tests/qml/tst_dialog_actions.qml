import QtQuick
import QtQuick.Controls
import QtTest
import Plimo.Ui

// The confirmation's two buttons never cut their labels short: side by side while both fit in
// half the width, else one above the other.
Item {
    id: root

    width: 900
    height: 700

    Component {
        id: dialogComponent

        AppDangerConfirmDialog {}
    }

    TestCase {
        name: "DialogActions"
        when: windowShown

        function findByName(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        // The stop confirmation's labels, the longest of any dialog, per language; where the
        // layout is certain it is named.
        function test_labelsAreNotCutShort_data() {
            return [
                {tag: "en", cancel: "Continue transfer", confirm: "Stop transfer", stacked: false},
                {tag: "de", cancel: "Übertragung fortsetzen", confirm: "Übertragung stoppen",
                 stacked: true},
                {tag: "fr", cancel: "Reprendre le transfert", confirm: "Arrêter le transfert"},
                {tag: "es", cancel: "Continuar transferencia", confirm: "Detener transferencia"},
                {tag: "pt-BR", cancel: "Continuar transferência", confirm: "Parar transferência"},
                {tag: "ja", cancel: "転送を続ける", confirm: "転送を停止", stacked: false}
            ]
        }

        function test_labelsAreNotCutShort(data) {
            const dialog = createTemporaryObject(dialogComponent, root)
            verify(dialog !== null)
            dialog.ask("Stop the transfer?", "It cannot be undone.", data.cancel, data.confirm)
            tryVerify(() => dialog.opened)
            const cancel = findByName(root.Overlay.overlay, "dialogCancelButton")
            const confirm = findByName(root.Overlay.overlay, "dialogConfirmButton")
            verify(cancel !== null && confirm !== null)
            for (const button of [cancel, confirm]) {
                compare(button.contentItem.truncated, false, button.text)
                verify(button.width >= button.implicitWidth, button.text)
                compare(button.Accessible.name, button.text)
            }
            // Either one above the other at one width, or side by side on one line.
            const stacked = confirm.y > cancel.y
            if (data.stacked !== undefined)
                compare(stacked, data.stacked)
            if (stacked) {
                compare(cancel.width, confirm.width)
                verify(confirm.y >= cancel.y + cancel.height)
            } else {
                compare(cancel.y, confirm.y)
                verify(confirm.x >= cancel.x + cancel.width)
            }
            // The dialog grows with its buttons: nothing falls outside it.
            const actions = confirm.parent
            verify(actions.height >= confirm.y + confirm.height)
            dialog.answer(false)
        }
    }
}
