import QtQuick
import Plimo.Prompts
import Plimo.Shell
import Plimo.Theme
import Plimo.Ui

// The incoming-transfer prompts over every page: the prompt on screen at the top right and a
// badge with the number of prompts that wait. Takes input only where it draws. A prompt that
// appears takes the keyboard focus; when it goes, or the person tabs out of it, the focus
// returns to where it was; when nothing had it, to the card of the transfer the prompt asked
// about (when its page shows it), else to the first control of the window. The card is made
// after the window's first frame, or at once when a prompt comes before it.
Item {
    id: root

    property DesktopWindowStyleCoordinator windowStyle: null
    // The application's prompt logic; without it no prompt shows.
    required property DesktopIncomingPromptController controller

    readonly property real promptTop: windowStyle ? windowStyle.promptTop : 48
    // The card (a DesktopIncomingPromptCard), once made.
    readonly property Item prompt: promptLoader.item as Item
    readonly property bool promptShown: prompt !== null && prompt.visible
    property bool firstFrameShown: false
    // Where the focus was when the prompt appeared; null once that item is gone, and when
    // nothing had it.
    property Item focusBeforePrompt: null
    // The transfer of the prompt on screen (its id as text); it stays once the prompt closed.
    property string promptedTransferId: ""

    function inPrompt(item: Item): bool {
        for (let each = item; each; each = each.parent) {
            if (each === root.prompt)
                return true
        }
        return false
    }

    function shownItemNamed(item: Item, name: string): Item {
        if (!item || !item.visible)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = root.shownItemNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // Back where it was; else to the prompted transfer's card, else to the window's first
    // control (the window itself takes no Tab).
    function returnFocus() {
        if (root.focusBeforePrompt && root.focusBeforePrompt.visible) {
            root.focusBeforePrompt.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        const content = root.Window.contentItem
        if (!content)
            return
        const card = root.promptedTransferId === ""
                ? null
                : root.shownItemNamed(content, "desktop-receive-row-" + root.promptedTransferId)
        if (card) {
            card.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        const first = content.nextItemInFocusChain(true)
        if (first && !root.inPrompt(first))
            first.forceActiveFocus(Qt.TabFocusReason)
        else
            content.forceActiveFocus()
    }

    onPromptShownChanged: {
        if (promptShown) {
            const current = root.Window.activeFocusItem
            root.focusBeforePrompt = current === root.Window.contentItem ? null : current
            root.prompt.takeFocus()
        } else {
            // Unless the person moved the focus elsewhere, it goes back where it was.
            const current = root.Window.activeFocusItem
            if (!current || current === root.Window.contentItem || root.inPrompt(current))
                root.returnFocus()
            root.focusBeforePrompt = null
        }
    }

    Connections {
        target: root.controller

        function onActivePromptChanged() {
            if (root.controller.hasActivePrompt)
                root.promptedTransferId = root.controller.activeTransferId
        }
    }

    Connections {
        id: firstFrame

        target: root.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            root.firstFrameShown = true
        }
    }

    // Loaded by file: its types load with it.
    Loader {
        id: promptLoader

        y: root.promptTop
        width: Math.min(380, root.width - 40)
        anchors.right: parent.right
        anchors.rightMargin: 20
        // Made in steps between frames; the first screen does not wait for it.
        asynchronous: true
        active: root.firstFrameShown
                || (root.controller !== null && root.controller.hasActivePrompt)
        onLoaded: {
            const card = root.prompt
            card.visible = Qt.binding(() => root.controller !== null
                                      && root.controller.hasActivePrompt)
            card.senderName = Qt.binding(() => root.controller ? root.controller.activeSenderName
                                                               : "")
            card.itemCount = Qt.binding(() => root.controller ? root.controller.activeItemCount : 0)
            card.sizeText = Qt.binding(() => root.controller ? root.controller.activeSizeText : "")
        }
        // Hidden from the start: a card shown for a moment would take the focus.
        Component.onCompleted: setSource("DesktopIncomingPromptCard.qml",
                                         {objectName: "incomingPrompt", visible: false})
    }

    Connections {
        target: root.prompt

        function onAccepted() {
            root.controller?.accept()
        }
        function onRejected() {
            root.controller?.reject()
        }
        function onDismissed() {
            root.controller?.dismiss()
        }
        function onFocusLeft() {
            root.returnFocus()
        }
    }

    Rectangle {
        objectName: "promptPendingBadge"
        visible: root.controller !== null && root.controller.pendingCount > 0
        // Below the card: nothing covers its buttons.
        y: promptLoader.y + promptLoader.height + Theme.spacings.space8
        anchors.right: parent.right
        anchors.rightMargin: 24
        width: badgeText.implicitWidth + 2 * Theme.spacings.space12
        height: badgeText.implicitHeight + Theme.spacings.space4 * 2
        radius: height / 2
        color: Theme.colors.accent

        AppText {
            id: badgeText

            anchors.centerIn: parent
            text: qsTrId("desktopShell.pendingCount",
                         root.controller ? root.controller.pendingCount : 0)
            textStyle: Theme.textStyles.captionEmphasized
            color: Theme.colors.onAccent
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
