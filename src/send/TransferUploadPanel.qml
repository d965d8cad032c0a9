pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Send

// The top of the send page: the drop zone with its quick actions, the busy line of a running
// addition and, once something is chosen, the clipboard text, the media grid and the file
// list. Shows what it is given and reports every action; its own state is only hover and drag.
Item {
    id: root

    // Rows of the file list and tiles of the grid: the selection's item models (or lists of
    // records with the same names).
    property var fileItems: []
    property var mediaItems: []
    // The part of the panel on screen, in its own coordinates: rows and tiles are made there.
    property real viewTop: 0
    property real viewBottom: height
    property bool hasClipboardText: false
    property string clipboardText
    property bool mediaExpanded: false
    // Neither adding nor sending. Drops still arrive while false.
    property bool interactive: true
    property bool isProcessing: false
    property int processingItemCount: 0
    property bool isProcessingDirectory: false

    signal pickFiles
    signal pickDirectory
    signal paste
    signal clearSelection
    signal expandMedia
    signal dropPaths(var paths)
    signal revealPath(string path)
    signal itemSecondaryTapped(string path, point scenePosition)
    signal clipboardTextSecondaryTapped(point scenePosition)
    // The view the panel is scrolled in: the row with the keyboard focus is scrolled into it.
    property Flickable scroller: null

    property bool hovering: false
    property bool dragging: false

    readonly property url mediaGridUrl: "qrc:/qt/qml/Plimo/Ui/DesktopTransferMediaGrid.qml"
    readonly property url fileListUrl: "qrc:/qt/qml/Plimo/Ui/DesktopTransferFileList.qml"
    readonly property url busyLineRowUrl: Qt.resolvedUrl("BusyLineRow.qml")
    // Once it is, the grid, the list and the busy line are made in the background.
    property bool firstFrameShown: false

    readonly property bool hasContent: fileList.count > 0 || mediaGrid.count > 0
                                       || hasClipboardText
    readonly property real padding: hasContent ? Theme.spacings.space12 : 0

    implicitHeight: column.implicitHeight + 2 * padding

    // Scrolls `scroller` so that the part of `item` from `top`, `height` high, is on screen with a
    // little room around it.
    function reveal(item, top, height) {
        if (!scroller)
            return
        const margin = Theme.spacings.space12
        const start = item.mapToItem(scroller.contentItem, 0, top).y
        const highest = Math.max(0, scroller.contentHeight - scroller.height)
        if (start - margin < scroller.contentY)
            scroller.contentY = Math.max(0, start - margin)
        else if (start + height + margin > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(highest, start + height + margin - scroller.height)
    }

    // The rows of `items`: an item model or a list.
    function rowsOf(items) {
        if (!items)
            return 0
        return items.count ?? items.length ?? 0
    }

    // A drop: the paths of the dropped items, trimmed, without the empty ones; also when none
    // is left.
    function handleDrop(urls) {
        dragging = false
        dropPaths(SendViewRules.dropPaths(urls))
    }

    Rectangle {
        objectName: "transfer-upload-selected-shell"
        anchors.fill: parent
        visible: root.hasContent
        radius: Theme.radii.radius16
        color: Theme.colors.surface
        border.width: 1
        border.color: Theme.surfaces.outline
    }

    HoverHandler {
        enabled: root.hasContent
        onHoveredChanged: root.hovering = hovered && root.hasContent
    }

    Column {
        id: column

        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        enabled: root.interactive

        Item {
            id: dropZone

            objectName: "transfer-upload-drop-banner-shell"
            width: parent.width
            height: 70
            opacity: root.interactive ? 1 : 0.55
            Behavior on opacity { NumberAnimation { duration: 120 } }

            Rectangle {
                anchors.fill: parent
                radius: Theme.radii.radius12
                color: root.dragging ? Theme.surfaces.dropZoneActive : Theme.colors.pageBackground
                Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
            }

            DashedOutline {
                objectName: "dropOutline"
                anchors.fill: parent
                radius: Theme.radii.radius12
                color: Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b,
                               root.dragging ? 0.78 : 0.46)
                Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.OutCubic } }
            }

            Item {
                id: illustration

                width: 72
                height: 56
                x: Theme.spacings.space8
                anchors.verticalCenter: parent.verticalCenter

                TintedSvg {
                    anchors.centerIn: parent
                    width: 54
                    height: 42
                    source: ":/qt/qml/Plimo/Send/assets/dropzone_icons/doc_flight_dropzone.svg"
                    fromColor: "currentColor"
                    toColor: Theme.colors.textSecondary
                }
            }

            AppText {
                objectName: "dropHint"
                anchors.left: illustration.right
                anchors.leftMargin: Theme.spacings.space8
                anchors.right: actions.left
                anchors.rightMargin: Theme.spacings.space8
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("desktopTransfer.dropFilesHere")
                color: Theme.colors.textSecondary
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Row {
                id: actions

                objectName: "quickActions"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacings.space12
                anchors.verticalCenter: parent.verticalCenter
                height: 44

                IconButton {
                    objectName: "addFilesButton"
                    icon: "file-plus"
                    label: qsTrId("desktopTransfer.addFiles")
                    onClicked: root.pickFiles()
                }
                IconButton {
                    objectName: "addFolderButton"
                    icon: "folder-plus"
                    label: qsTrId("desktopTransfer.addDirectory")
                    onClicked: root.pickDirectory()
                }
                IconButton {
                    objectName: "pasteButton"
                    icon: "clipboard-paste"
                    label: qsTrId("desktopTransfer.paste")
                    onClicked: root.paste()
                }
                Item {
                    width: Theme.spacings.space8
                    height: 1
                    visible: root.hasContent
                }
                IconButton {
                    objectName: "clearSelectionButton"
                    visible: root.hasContent
                    icon: "eraser"
                    label: qsTrId("desktopTransfer.clearSelection")
                    onClicked: root.clearSelection()
                }
            }
        }

        Item {
            id: busy

            readonly property alias showBusy: busyRule.showBusy

            objectName: "busyLine"
            width: parent.width
            height: showBusy ? busyRow.implicitHeight + Theme.spacings.space8 : 0
            clip: true
            Behavior on height { NumberAnimation { duration: 160 } }

            DelayedBusy {
                id: busyRule

                busy: root.isProcessing
                showDelay: 400
                minimumVisible: 300
            }

            // Not made for the first screen, which is not busy: made in the background once its
            // first frame is out, or at once when it is shown before. Made, it stays.
            Loader {
                id: busyRow

                y: Theme.spacings.space8
                visible: busy.showBusy
                active: false
                asynchronous: !busy.showBusy
                source: root.busyLineRowUrl
                onLoaded: item.text = Qt.binding(
                              () => root.isProcessingDirectory
                              ? qsTrId("desktopTransfer.processingDirectory")
                              : qsTrId("desktopTransfer.processingSelectedItems",
                                       root.processingItemCount))

                Binding {
                    target: busyRow
                    property: "active"
                    when: root.firstFrameShown || busy.showBusy
                    value: true
                    restoreMode: Binding.RestoreNone
                }
            }
        }

        Item {
            width: 1
            height: Theme.spacings.space8
            visible: root.hasContent
        }

        // Its file loads when there is a text to show: the first screen has none.
        Loader {
            width: parent.width
            active: root.hasClipboardText
            visible: active
            source: "ClipboardTextEntry.qml"
            onLoaded: {
                item.objectName = "clipboardEntry"
                item.text = Qt.binding(() => root.clipboardText)
                item.secondaryTapped.connect(position => root.clipboardTextSecondaryTapped(position))
            }
        }

        Item {
            width: 1
            height: Theme.spacings.space8
            visible: root.hasClipboardText && (fileList.count > 0 || mediaGrid.count > 0)
        }

        // The grid and the list are not made for the first screen, which shows neither: they
        // are made in the background once its first frame is out, or at once when there is
        // something to show before. Made, they stay.
        Loader {
            id: mediaGrid

            // The made part's.
            property int count: 0

            width: parent.width
            active: false
            asynchronous: root.rowsOf(root.mediaItems) === 0
            source: root.mediaGridUrl
            onLoaded: {
                const grid = item
                count = Qt.binding(() => grid.count)
                grid.objectName = "mediaGrid"
                grid.height = Qt.binding(() => grid.implicitHeight)
                grid.visibleTop = Qt.binding(() => root.viewTop - column.y - mediaGrid.y)
                grid.visibleBottom = Qt.binding(() => root.viewBottom - column.y - mediaGrid.y)
                grid.expanded = Qt.binding(() => root.mediaExpanded)
                grid.maxCollapsed = 8
                grid.columns = 4
                grid.backdrop = Qt.binding(() => Theme.colors.surface)
                grid.expandRequested.connect(() => root.expandMedia())
                grid.revealRequested.connect((top, height) => root.reveal(grid, top, height))
                grid.tapped.connect(entry => root.revealPath(entry.path))
                grid.secondaryTapped.connect((entry, position) => root.itemSecondaryTapped(
                                                 entry.path, position))
                // Last: with the part on screen known, only its tiles are made.
                grid.items = Qt.binding(() => root.mediaItems)
            }

            Binding {
                target: mediaGrid
                property: "active"
                when: root.firstFrameShown || root.rowsOf(root.mediaItems) > 0
                value: true
                restoreMode: Binding.RestoreNone
            }
        }

        Item {
            width: 1
            height: Theme.spacings.space8
            visible: mediaGrid.count > 0 && fileList.count > 0
        }

        Loader {
            id: fileList

            // The made part's.
            property int count: 0

            width: parent.width
            active: false
            asynchronous: root.rowsOf(root.fileItems) === 0
            source: root.fileListUrl
            onLoaded: {
                const list = item
                count = Qt.binding(() => list.count)
                list.objectName = "fileList"
                list.height = Qt.binding(() => list.implicitHeight)
                list.visibleTop = Qt.binding(() => root.viewTop - column.y - fileList.y)
                list.visibleBottom = Qt.binding(() => root.viewBottom - column.y - fileList.y)
                list.showSize = Qt.binding(() => root.hovering)
                list.revealRequested.connect((top, height) => root.reveal(list, top, height))
                list.tapped.connect(entry => root.revealPath(entry.path))
                list.secondaryTapped.connect((entry, position) => root.itemSecondaryTapped(
                                                 entry.path, position))
                // Last: with the part on screen known, only its rows are made.
                list.items = Qt.binding(() => root.fileItems)
            }

            Binding {
                target: fileList
                property: "active"
                when: root.firstFrameShown || root.rowsOf(root.fileItems) > 0
                value: true
                restoreMode: Binding.RestoreNone
            }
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

    // By position over the drop zone, outside the part that is disabled while busy.
    DropArea {
        objectName: "dropArea"
        x: column.x
        y: column.y
        width: dropZone.width
        height: dropZone.height
        onEntered: drag => {
            drag.accept(Qt.CopyAction)
            root.dragging = true
        }
        onExited: root.dragging = false
        onDropped: drop => {
            drop.accept(Qt.CopyAction)
            root.handleDrop(drop.urls)
        }
    }
}
