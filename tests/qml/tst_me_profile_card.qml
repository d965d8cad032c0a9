import QtQuick
import QtTest
import Plimo.Settings
import Plimo.Ui

Item {
    id: root

    width: 600
    height: 200

    // The page logic the card binds to, recording what the card asks of it.
    Component {
        id: logicComponent

        QtObject {
            property bool loadingDevice: false
            property bool showDeviceError: false
            property string deviceErrorText
            property string platformIcon: "laptop"
            property string deviceName: "Desk"
            property string nameFieldText: "Desk"
            property bool editingName: false
            property bool savingName: false
            property var calls: []

            signal nameFieldFocusRequested

            function startEditDeviceName() {
                calls.push("start")
                editingName = true
                nameFieldFocusRequested()
            }
            function cancelEditDeviceName() {
                calls.push("cancel")
                editingName = false
                nameFieldText = deviceName
            }
            function nameFieldFocusLost() {
                calls.push("save:" + nameFieldText)
                editingName = false
            }
            function retryDevice() {}
        }
    }

    Component {
        id: cardComponent

        MeProfileCard {
            width: 500
        }
    }

    // The card between the window's focus keeper and a control after it.
    Component {
        id: cardBeforeAButtonComponent

        Column {
            required property var logic

            FocusKeeper {}

            MeProfileCard {
                width: 500
                logic: parent.logic
            }

            AppButton {
                objectName: "after"
                text: "After"
            }
        }
    }

    TestCase {
        name: "MeProfileCard"
        when: windowShown

        function findByName(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        // Space, Return and the keypad's Enter on the pencil start the edit.
        function test_keysThatStartTheEdit_data() {
            return [{tag: "Space", key: Qt.Key_Space}, {tag: "Return", key: Qt.Key_Return},
                    {tag: "Enter", key: Qt.Key_Enter}]
        }

        function test_keysThatStartTheEdit(data) {
            const logic = createTemporaryObject(logicComponent, root)
            const card = createTemporaryObject(cardComponent, root, {logic: logic})
            findByName(card, "editDeviceName").forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            compare(logic.calls, ["start"])
            tryVerify(() => findByName(card, "deviceNameField").activeFocus)
        }

        function test_keysThatEndTheEdit_data() {
            return [
                {tag: "Escape drops the edit", key: Qt.Key_Escape, calls: ["start", "cancel"],
                 shown: "Desk"},
                {tag: "Enter saves it", key: Qt.Key_Return, calls: ["start", "save:Desk 2"],
                 shown: "Desk 2"},
            ]
        }

        function test_keysThatEndTheEdit(data) {
            const logic = createTemporaryObject(logicComponent, root)
            const card = createTemporaryObject(cardBeforeAButtonComponent, root, {logic: logic})
            const edit = findByName(card, "editDeviceName")
            edit.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            const field = findByName(card, "deviceNameField")
            tryVerify(() => field.activeFocus)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_2)
            compare(logic.nameFieldText, "Desk 2")
            keyClick(data.key)
            compare(logic.calls, data.calls)
            compare(logic.editingName, false)
            compare(logic.nameFieldText, data.shown)
            verify(!field.activeFocus)
            // The card keeps the focus: Tab goes on from it, no other control takes it.
            wait(50)
            verify(!findByName(card, "after").activeFocus)
            keyClick(Qt.Key_Tab)
            compare(root.Window.activeFocusItem, edit)
        }
    }
}
