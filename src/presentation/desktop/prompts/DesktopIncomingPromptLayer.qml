import QtQuick
import Plimo.Desktop.Prompts
import Plimo.Theme
import Plimo.Ui

// The incoming-transfer prompts over every page: the prompt on screen at the top right and a
// badge with the number of prompts that wait. Takes input only where it draws.
Item {
    id: layer

    property var windowStyle: null
    // The prompt logic; the process's own unless a test hands one in.
    property DesktopIncomingPromptController controller: ownController

    readonly property real promptTop: windowStyle ? windowStyle.promptTop : 48

    DesktopIncomingPromptController {
        id: ownController
    }

    DesktopIncomingPromptCard {
        objectName: "incomingPrompt"
        visible: layer.controller !== null && layer.controller.hasActivePrompt
        y: layer.promptTop
        width: Math.min(380, layer.width - 40)
        anchors.right: parent.right
        anchors.rightMargin: 20
        senderName: layer.controller ? layer.controller.activeSenderName : ""
        itemCount: layer.controller ? layer.controller.activeItemCount : 0
        sizeText: layer.controller ? layer.controller.activeSizeText : ""
        onAccepted: layer.controller.accept()
        onRejected: layer.controller.reject()
        onDismissed: layer.controller.dismiss()
    }

    Rectangle {
        objectName: "promptPendingBadge"
        visible: layer.controller !== null && layer.controller.pendingCount > 0
        y: 176
        anchors.right: parent.right
        anchors.rightMargin: 24
        width: badgeText.implicitWidth + 2 * Theme.spacings.space12
        height: badgeText.implicitHeight + Theme.spacings.space4 * 2
        radius: height / 2
        color: Theme.colors.accent

        AppText {
            id: badgeText

            anchors.centerIn: parent
            text: (Texts.revision, Texts.t("desktopShell.pendingCount",
                                           {count: layer.controller ? layer.controller.pendingCount : 0}))
            textStyle: Theme.textStyles.captionEmphasized
            color: Theme.colors.onAccent
        }
    }
}
