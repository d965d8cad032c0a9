import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records

// The top of a record card: up to four tiles of the shared media grid (the fourth counting the
// media not shown), then the files and the folders in the shared file rows, each list with a
// row counting the rest. Taps open the detail page at their category, or tell to wait while
// the transfer is not finished.
Column {
    id: root

    property var entries: []
    property real mediaCount: 0
    property real fileCount: 0
    property real directoryCount: 0
    property int previewContext: -1
    // The colour the section lies on.
    property color backdrop: Theme.surfaces.card
    signal openDetails(int category)

    readonly property var layout: TransferCardViews.preview(entries, mediaCount, fileCount,
                                                            directoryCount, Qt.uiLanguage)
    readonly property real mediaGap: TransferCardSpacing.of(root).mediaGap

    function navigate(category) {
        if (TransferCardViews.openSummary(root.previewContext))
            root.openDetails(category)
    }

    visible: !layout.empty
    spacing: 0

    // Each part is made only when the record has something to show in it. The loaders make
    // their parts outside this file's context, so it is not a bound component file, and the 6.4
    // lint tool resolves outer ids only in bound components.
    // qmllint disable unqualified
    Loader {
        active: root.layout.tiles.length > 0
        visible: active
        width: root.width

        sourceComponent: DesktopTransferMediaGrid {
            objectName: "previewMedia"
            width: root.width
            items: root.layout.tiles
            maxCollapsed: 4
            columns: 4
            overrideTotal: Math.min(root.mediaCount, 2147483647)
            backdrop: root.backdrop
            secondaryTapEnabled: false
            onTapped: root.navigate(TransferCardViews.mediaCategory())
            onExpandRequested: root.navigate(TransferCardViews.mediaCategory())
        }
    }

    Item {
        visible: root.layout.mediaGap
        width: 1
        height: root.mediaGap
    }

    Loader {
        active: root.layout.files.length > 0
        visible: active
        width: root.width

        sourceComponent: Column {
            objectName: "previewFiles"
            width: root.width

            // A card lists a few rows: a plain Repeater, without a view's upkeep.
            Repeater {
                id: filesRows

                model: root.layout.files

                DesktopTransferFileRow {
                    required property var modelData

                    entry: modelData
                    width: root.width
                    last: index === filesRows.count - 1
                    onTapped: root.navigate(TransferCardViews.fileCategory())
                }
            }

            // Made only when some files are not listed, as the row of folders below.
            Loader {
                active: root.layout.moreFiles > 0
                visible: active
                width: root.width

                sourceComponent: TransferPreviewMoreRow {
                    width: root.width
                    text: qsTrId("transferPreview.moreFiles", root.layout.moreFiles)
                    onClicked: root.navigate(TransferCardViews.fileCategory())
                }
            }
        }
    }

    Item {
        visible: root.layout.folderGap
        width: 1
        height: 8
    }

    Loader {
        active: root.layout.folders.length > 0
        visible: active
        width: root.width

        sourceComponent: Column {
            objectName: "previewFolders"
            width: root.width

            // A card lists a few rows: a plain Repeater, without a view's upkeep.
            Repeater {
                id: foldersRows

                model: root.layout.folders

                DesktopTransferFileRow {
                    required property var modelData

                    entry: modelData
                    width: root.width
                    last: index === foldersRows.count - 1
                    onTapped: root.navigate(TransferCardViews.directoryCategory())
                }
            }

            Loader {
                active: root.layout.moreFolders > 0
                visible: active
                width: root.width

                sourceComponent: TransferPreviewMoreRow {
                    width: root.width
                    text: qsTrId("transferPreview.moreFolders", root.layout.moreFolders)
                    onClicked: root.navigate(TransferCardViews.directoryCategory())
                }
            }
        }
    }
    // qmllint enable unqualified
}
