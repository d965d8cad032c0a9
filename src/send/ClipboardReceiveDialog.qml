import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Send

// The received text over the whole window: a barrier that dismisses on a click and, centred,
// the dialog. Escape and the back key dismiss it too. It takes the keyboard focus and keeps it
// among its own controls until it closes.
FocusScope {
    id: root

    property string senderName
    property string text
    signal dismissRequested
    signal copyRequested

    focus: true
    Keys.onEscapePressed: root.dismissRequested()
    Keys.onBackPressed: root.dismissRequested()
    // Before any control has the focus, Tab enters the dialog rather than the page beneath.
    Keys.onTabPressed: dialog.focusFirst()
    Keys.onBacktabPressed: dialog.focusLast()
    Component.onCompleted: forceActiveFocus()

    Rectangle {
        objectName: "clipboardBarrier"
        anchors.fill: parent
        color: Theme.colors.scrim

        MouseArea {
            anchors.fill: parent
            onClicked: root.dismissRequested()
        }
    }

    // Presses on the dialog that none of its controls takes end here, never on the barrier.
    MouseArea {
        objectName: "clipboardDialogPressSink"
        anchors.fill: dialog
        acceptedButtons: Qt.AllButtons
    }

    ClipboardTextDialog {
        id: dialog

        objectName: "clipboardTextDialog"
        anchors.centerIn: parent
        width: Math.min(440, root.width - 2 * Theme.spacings.space20)
        maximumWidth: width
        title: Texts.fill(qsTrId("clipboardReceive.titleFromDevice"),
                          {name: SendViewRules.singleLine(root.senderName)})
        text: root.text
        closeLabel: qsTrId("common.close")
        copyLabel: qsTrId("common.copy")
        onCloseRequested: root.dismissRequested()
        onCopyRequested: root.copyRequested()
    }
}
