import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records

// One transfer record as a card, for every status of either side. `record` holds the record
// list's roles of the row (transferId, status, deviceName, devicePlatform, progress, paused and
// failed reasons, preview entries and counts). What the status shows comes from
// TransferCardViews; the buttons run their commands through TransferCardCommands made by
// `commandServices`. Not a bound
// component file: the loaders of the status-dependent parts create them inside the frame.
Item {
    id: root

    property string side: "receive"
    property var record: null
    // The application's TransferCardCommandServices (the record pages hand them down); without
    // them the buttons run nothing.
    property TransferCardCommandServices commandServices: null
    signal openDetails(int category)

    // The id as its decimal text: ids go beyond what a JavaScript number holds exactly.
    readonly property string transferId: record ? record.transferId : ""
    readonly property transferCardLook view: TransferCardViews.card(
        side, record, record ? record.status : 0, record ? record.pausedReason : 0,
        record ? record.pausedBy : "", record ? record.failedReason : 0, Qt.uiLanguage)
    readonly property bool receive: side === "receive"

    visible: view.valid
    implicitHeight: view.valid ? frame.implicitHeight : 0

    // This card's commands.
    readonly property TransferCardCommands commands: commandServices
                                                    ? commandServices.commands(root) : null

    function runCommand(command) {
        if (root.commands)
            root.commands.run(command, root.transferId)
        else
            console.warn("the record card was made without its command services")
    }

    // The card itself takes the focus only when given it (after its transfer's prompt); Tab
    // then walks on from it, into its controls.
    Keys.onTabPressed: event => root.focusNext(true)
    Keys.onBacktabPressed: event => root.focusNext(false)

    function focusNext(forward) {
        const next = root.nextItemInFocusChain(forward)
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }

    FocusRing {
        shown: root.activeFocus
        controlRadius: Theme.radii.radius12
    }

    TransferRecordCardFrame {
        id: frame

        objectName: "recordCard"
        visible: root.view.valid
        width: root.width
        deviceName: root.record ? root.record.deviceName : ""
        devicePlatform: root.record ? root.record.devicePlatform : 0
        titleColor: root.view.mutedTitle ? Theme.scheme.onSurfaceVariant : Theme.colors.textPrimary

        TransferPreviewSection {
            width: parent.width
            entries: root.record?.previewEntries ?? []
            mediaCount: root.record ? root.record.previewMediaCount : 0
            fileCount: root.record ? root.record.previewFileCount : 0
            directoryCount: root.record ? root.record.previewDirectoryCount : 0
            previewContext: root.view.previewContext
            backdrop: frame.fill
            onOpenDetails: category => root.openDetails(category)
        }

        Item {
            visible: root.view.decisionButtons || root.view.progress
            width: 1
            height: 8
        }

        // Made only for the statuses that show them: most listed records are finished.
        Loader {
            objectName: "decisionButtons"
            visible: root.view.decisionButtons
            active: root.view.decisionButtons
            width: parent.width

            // Reaches the card's ids from a component made inside the frame (not bound); the 6.4
            // lint tool resolves outer ids only in bound components.
            // qmllint disable unqualified
            sourceComponent: Item {
                width: parent ? parent.width : 0
                height: reject.implicitHeight

                TransferDecisionButton {
                    id: reject

                    objectName: "rejectButton"
                    width: (parent.width - 12) / 2
                    icon: "x"
                    label: qsTrId("records.receive.reject")
                    fill: Theme.colors.selectedFill
                    foreground: Theme.colors.selectedForeground
                    onClicked: root.runCommand(TransferCardCommands.RejectReceive)
                }

                TransferDecisionButton {
                    objectName: "acceptButton"
                    x: reject.width + 12
                    width: reject.width
                    icon: "check"
                    label: qsTrId("records.receive.accept")
                    fill: Theme.scheme.primary
                    foreground: Theme.scheme.onPrimary
                    onClicked: root.runCommand(TransferCardCommands.AcceptReceive)
                }
            }
            // qmllint enable unqualified
        }

        Loader {
            objectName: "progressBar"
            visible: root.view.progress
            active: root.view.progress
            width: parent.width

            // Reaches the card's ids from a component made inside the frame (not bound); the 6.4
            // lint tool resolves outer ids only in bound components.
            // qmllint disable unqualified
            sourceComponent: TransferProgressBar {
                width: parent ? parent.width : 0
                transferredBytes: root.record ? root.record.transferredBytes : 0
                totalBytes: root.record ? root.record.totalBytes : 0
                speedBytesPerSecond: root.record ? root.record.speed : 0
                showSpeed: root.view.showSpeed
                remainingText: root.view.showSpeed && root.record
                               ? TransferCardViews.remainingText(root.side, root.record.hasProgress,
                                                                 root.record.remainingMs,
                                                                 Qt.uiLanguage)
                               : ""
            }
            // qmllint enable unqualified
        }

        Item {
            visible: root.view.tail
            width: 1
            height: root.view.tailGap
        }

        TransferCardTailInfo {
            objectName: "tail"
            visible: root.view.tail
            width: parent.width
            look: root.view
            onCommandRequested: command => root.runCommand(command)
        }
    }
}
