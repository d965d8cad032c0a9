import QtQuick
import Plimo.Prompts
import Plimo.Shell
import Plimo.Theme
import Plimo.Ui

// The incoming-transfer prompts over every page: the prompt on screen at the top right and a
// badge with the number of prompts that wait. Takes input only where it draws. A prompt that
// appears takes the keyboard focus; when it goes, or the person tabs out of it, the focus
// returns to where it was; when nothing had it, to the card of the transfer the prompt asked
// about (when its page shows it), else to the first control of the window.
Item {
    id: layer

    property DesktopWindowStyleCoordinator windowStyle: null
    // The application's prompt logic; without it no prompt shows.
    required property DesktopIncomingPromptController controller

    readonly property real promptTop: windowStyle ? windowStyle.promptTop : 48
    readonly property bool promptShown: prompt.visible
    // Where the focus was when the prompt appeared; null once that item is gone, and when
    // nothing had it.
    property Item focusBeforePrompt: null
    // The transfer of the prompt on screen (its id as text); it stays once the prompt closed.
    property string promptedTransferId: ""

    function inPrompt(item: Item): bool {
        for (let each = item; each; each = each.parent) {
            if (each === prompt)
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
            const found = layer.shownItemNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    // Back where it was; else to the prompted transfer's card, else to the window's first
    // control (the window itself takes no Tab).
    function returnFocus() {
        if (layer.focusBeforePrompt && layer.focusBeforePrompt.visible) {
            layer.focusBeforePrompt.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        const content = layer.Window.contentItem
        if (!content)
            return
        const card = layer.promptedTransferId === ""
                ? null
                : layer.shownItemNamed(content, "desktop-receive-row-" + layer.promptedTransferId)
        if (card) {
            card.forceActiveFocus(Qt.TabFocusReason)
            return
        }
        const first = content.nextItemInFocusChain(true)
        if (first && !layer.inPrompt(first))
            first.forceActiveFocus(Qt.TabFocusReason)
        else
            content.forceActiveFocus()
    }

    onPromptShownChanged: {
        if (promptShown) {
            const current = layer.Window.activeFocusItem
            layer.focusBeforePrompt = current === layer.Window.contentItem ? null : current
            prompt.takeFocus()
        } else {
            // Unless the person moved the focus elsewhere, it goes back where it was.
            const current = layer.Window.activeFocusItem
            if (!current || current === layer.Window.contentItem || layer.inPrompt(current))
                layer.returnFocus()
            layer.focusBeforePrompt = null
        }
    }

    Connections {
        target: layer.controller

        function onActivePromptChanged() {
            if (layer.controller.hasActivePrompt)
                layer.promptedTransferId = layer.controller.activeTransferId
        }
    }

    DesktopIncomingPromptCard {
        id: prompt

        objectName: "incomingPrompt"
        visible: layer.controller !== null && layer.controller.hasActivePrompt
        y: layer.promptTop
        width: Math.min(380, layer.width - 40)
        anchors.right: parent.right
        anchors.rightMargin: 20
        senderName: layer.controller ? layer.controller.activeSenderName : ""
        itemCount: layer.controller ? layer.controller.activeItemCount : 0
        sizeText: layer.controller ? layer.controller.activeSizeText : ""
        onAccepted: layer.controller?.accept()
        onRejected: layer.controller?.reject()
        onDismissed: layer.controller?.dismiss()
        onFocusLeft: layer.returnFocus()
    }

    Rectangle {
        objectName: "promptPendingBadge"
        visible: layer.controller !== null && layer.controller.pendingCount > 0
        // Below the card: nothing covers its buttons.
        y: prompt.y + prompt.height + Theme.spacings.space8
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
                         layer.controller ? layer.controller.pendingCount : 0)
            textStyle: Theme.textStyles.captionEmphasized
            color: Theme.colors.onAccent
        }
    }
}
