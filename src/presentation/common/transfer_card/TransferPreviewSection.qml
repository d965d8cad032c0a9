import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Common.TransferCard
import Qt5Compat.GraphicalEffects

// The top of a record card: up to four thumbnails (the fourth counting the media not shown),
// then the files and the folders, each list with a row counting the rest. Taps open the
// detail page at their category, or tell to wait while the transfer is not finished.
Column {
    id: root

    property var entries: []
    property real mediaCount: 0
    property real fileCount: 0
    property real directoryCount: 0
    property int previewContext: -1
    signal openDetails(int category)

    readonly property var layout: (Texts.revision,
                                   TransferCardViews.preview(entries, mediaCount, fileCount,
                                                             directoryCount))
    readonly property real mediaGap: TransferCardSpacing.of(root).mediaGap
    readonly property real tileSize: Math.max(0, (width - 3 * 8) / 4)
    // Rounded thumbnails need shader effects; the software renderer draws them square.
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software

    function navigate(category) {
        if (TransferCardViews.openSummary(root.previewContext))
            root.openDetails(category)
    }

    visible: !layout.empty
    spacing: 0

    // Each part is made only when the record has something to show in it. The loaders make
    // their parts outside this file's context, so it is not a bound component file.
    // qmllint disable unqualified
    Loader {
        active: root.layout.tiles.length > 0
        visible: active
        width: root.width

        sourceComponent: Row {
            objectName: "previewMedia"
            spacing: 8

            Repeater {
                model: root.layout.tiles

                Item {
                    id: tileCell

                    required property var modelData
                    required property int index
                    readonly property bool covered: index === 3 && root.layout.overlayCount > 0

                    width: root.tileSize
                    height: root.tileSize
                    Accessible.role: Accessible.Button
                    Accessible.name: (Texts.revision,
                                      Texts.t("transferPreview.openMediaLabel", {index: index + 1}))
                    Accessible.onPressAction: root.navigate(TransferCardViews.mediaCategory())

                    Rectangle {
                        id: tileMask

                        anchors.fill: parent
                        radius: 8
                        color: Theme.colors.skeletonBase
                    }

                    Image {
                        id: thumbnail

                        anchors.fill: parent
                        visible: !root.effects && !tileCell.covered
                        source: "file://" + tileCell.modelData.previewPath
                        sourceSize.width: root.tileSize * 2
                        sourceSize.height: root.tileSize * 2
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }

                    OpacityMask {
                        anchors.fill: parent
                        visible: root.effects && !tileCell.covered && thumbnail.status === Image.Ready
                        source: thumbnail
                        maskSource: tileMask
                    }

                    VideoBadge {
                        visible: tileCell.modelData.video && !tileCell.covered
                        anchors.left: parent.left
                        anchors.bottom: parent.bottom
                        anchors.margins: 6
                    }

                    TapHandler {
                        enabled: !tileCell.covered
                        onTapped: root.navigate(TransferCardViews.mediaCategory())
                    }

                    // Only the fourth tile of a grid with more media than shown is covered.
                    Loader {
                        anchors.fill: parent
                        active: tileCell.covered
                        visible: active

                        sourceComponent: TransferMediaOverlayTile {
                            objectName: "mediaOverlayTile"
                            remainingCount: root.layout.overlayCount
                            tile: Image {
                                source: "file://" + tileCell.modelData.previewPath
                                sourceSize.width: root.tileSize * 2
                                sourceSize.height: root.tileSize * 2
                                fillMode: Image.PreserveAspectCrop
                            }
                            layer.enabled: root.effects
                            layer.effect: OpacityMask {
                                maskSource: tileMask
                            }
                            onTapped: root.navigate(TransferCardViews.mediaCategory())
                        }
                    }
                }
            }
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

            Repeater {
                model: root.layout.files

                TransferPreviewRow {
                    required property var modelData

                    width: root.width
                    icon: modelData.icon
                    name: modelData.name
                    sizeText: modelData.sizeText
                    accessibleName: (Texts.revision,
                                     Texts.t("transferPreview.openFileLabel", {name: modelData.name}))
                    onClicked: root.navigate(TransferCardViews.fileCategory())
                }
            }

            // Made only when some files are not listed, as the row of folders below.
            Loader {
                active: root.layout.moreFiles > 0
                visible: active
                width: root.width

                sourceComponent: TransferPreviewMoreRow {
                    width: root.width
                    text: (Texts.revision,
                           Texts.t("transferPreview.moreFiles", {count: root.layout.moreFiles}))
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

            Repeater {
                model: root.layout.folders

                TransferPreviewRow {
                    required property var modelData

                    width: root.width
                    icon: modelData.icon
                    name: modelData.name
                    sizeText: modelData.sizeText
                    accessibleName: (Texts.revision,
                                     Texts.t("transferPreview.openFileLabel", {name: modelData.name}))
                    onClicked: root.navigate(TransferCardViews.directoryCategory())
                }
            }

            Loader {
                active: root.layout.moreFolders > 0
                visible: active
                width: root.width

                sourceComponent: TransferPreviewMoreRow {
                    width: root.width
                    text: (Texts.revision,
                           Texts.t("transferPreview.moreFolders", {count: root.layout.moreFolders}))
                    onClicked: root.navigate(TransferCardViews.directoryCategory())
                }
            }
        }
    }
    // qmllint enable unqualified
}
