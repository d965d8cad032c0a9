import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Desktop.Send

// The received text over the whole window: a barrier that dismisses on a tap and, centred,
// the dialog. Escape and the back key dismiss it too.
FocusScope {
    id: root

    property string senderName
    property string text
    signal dismissRequested
    signal copyRequested

    focus: true
    Keys.onEscapePressed: root.dismissRequested()
    Keys.onBackPressed: root.dismissRequested()
    Component.onCompleted: forceActiveFocus()

    Rectangle {
        objectName: "clipboardBarrier"
        anchors.fill: parent
        color: Theme.colors.scrim

        TapHandler {
            onTapped: root.dismissRequested()
        }
    }

    ClipboardTextDialog {
        objectName: "clipboardTextDialog"
        anchors.centerIn: parent
        width: Math.min(440, root.width - 2 * Theme.spacings.space20)
        maximumWidth: width
        title: (Texts.revision, Texts.t("clipboardReceive.titleFromDevice",
                                        {name: SendViewRules.singleLine(root.senderName)}))
        text: root.text
        closeLabel: (Texts.revision, Texts.t("common.close"))
        copyLabel: (Texts.revision, Texts.t("common.copy"))
        onCloseRequested: root.dismissRequested()
        onCopyRequested: root.copyRequested()

        // Taps on the dialog stay on it.
        TapHandler {}
    }
}
