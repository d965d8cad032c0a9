import QtQuick
import QtTest
import Plimo.Theme
import Plimo.Ui
import Plimo.Records

// The preview section of the record cards draws the shared media grid and file list, and the
// loading placeholders keep still when the system asks for less motion.
Item {
    id: root

    width: 700
    height: 900

    function entry(fileId, name, kind, previewPath, extra) {
        return Object.assign({fileId: fileId, name: name, kind: kind, size: 2048,
                              previewPath: previewPath, isLivePhoto: false}, extra || {})
    }

    Component {
        id: sectionComponent

        TransferPreviewSection {
            width: 600
        }
    }

    Component {
        id: skeletonComponent

        SkeletonBreathing {
            width: 100
            height: 20
        }
    }

    TestCase {
        name: "CardPreviews"
        when: windowShown

        function find(item, name) {
            if (!item)
                return null
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function cell(section, index) {
            return find(section, "transfer-media-grid-cell-desktop-" + index)
        }

        function test_mediaTilesCarryTheirBadgesAtTheTopLeft() {
            const section = createTemporaryObject(sectionComponent, root, {
                entries: [entry(1, "clip.mp4", "video", "/missing/clip.jpg"),
                          entry(2, "live.heic", "image", "/missing/live.png", {isLivePhoto: true}),
                          entry(3, "plain.jpg", "image", "/missing/plain.png")],
                mediaCount: 3})
            const video = find(cell(section, 0), "videoBadge")
            verify(video.visible)
            const corner = video.mapToItem(cell(section, 0), 0, 0)
            verify(corner.x <= 8 && corner.y <= 8, "video badge at " + corner.x + "," + corner.y)
            verify(!find(cell(section, 0), "livePhotoBadge").visible)
            verify(find(cell(section, 1), "livePhotoBadge").visible)
            verify(!find(cell(section, 2), "videoBadge").visible)
            verify(!find(cell(section, 2), "livePhotoBadge").visible)
        }

        function test_tilesMeetAtLinesWithoutGaps() {
            const section = createTemporaryObject(sectionComponent, root, {
                entries: [1, 2, 3, 4, 5].map(i => entry(i, i + ".jpg", "image", "/t/" + i + ".png")),
                mediaCount: 5})
            compare(cell(section, 0).width, 150)
            compare(cell(section, 1).x, 150)
            verify(find(cell(section, 0), "rightLine").visible)
            verify(!find(cell(section, 3), "rightLine").visible)
            compare(find(find(cell(section, 3), "moreTile"), "overlayCount").text, "+1")
        }

        // A tile whose thumbnail cannot be read, and a video without one, show their file-kind
        // icons, names and sizes, as files without a picture do.
        function test_tilesWithoutAPictureShowTheirIcon() {
            const section = createTemporaryObject(sectionComponent, root, {
                entries: [entry(1, "gone.jpg", "image", "/no/such/thumbnail.png"),
                          entry(2, "clip.mkv", "video", "")],
                mediaCount: 2})
            const gone = cell(section, 0)
            tryCompare(find(gone, "tileImage"), "status", Image.Error)
            verify(find(gone, "tileIcon").visible)
            verify(!find(gone, "tileImage").visible)
            const video = cell(section, 1)
            verify(video, "a video without a still frame keeps its tile")
            verify(find(video, "tileIcon").visible)
            compare(find(video, "tileIcon").name, "file-video")
            verify(find(video, "videoBadge").visible)
            for (const [tile, name] of [[gone, "gone.jpg"], [video, "clip.mkv"]]) {
                verify(find(tile, "tileName").visible, name)
                compare(find(tile, "tileName").text, name)
                verify(find(tile, "tileSize").visible, name)
                compare(find(tile, "tileSize").text, "2.0 KB")
            }
        }

        // "#", "?" and "%" belong to the file's name, not to the URL's syntax.
        function test_thumbnailUrlsKeepEveryCharacterOfThePath() {
            const section = createTemporaryObject(sectionComponent, root, {
                entries: [entry(1, "a.jpg", "image", "/t/a#1?b%20.png")], mediaCount: 1})
            compare(find(cell(section, 0), "tileImage").source.toString(),
                    "file:///t/a%231%3Fb%2520.png")
        }

        function test_fileRowsHaveDividersAndADimmedExtension() {
            const section = createTemporaryObject(sectionComponent, root, {
                entries: [entry(1, "report.final.pdf", "file", ""), entry(2, "notes", "file", "")],
                fileCount: 2})
            const first = find(section, "fileRow-0")
            compare(find(first, "fileStem").text, "report.final")
            compare(find(first, "fileExtension").text, ".pdf")
            verify(find(first, "fileExtension").opacity < 1)
            verify(find(first, "fileDivider").visible)
            verify(!find(find(section, "fileRow-1"), "fileDivider").visible)
            compare(first.Accessible.name,
                    Texts.fill(qsTrId("transferPreview.openFileLabel"), {name: "report.final.pdf"}))
            compare(find(first, "fileSize").opacity, 1)
        }

        // The row writes its text styles out; they stay the theme's body and caption.
        function test_fileRowTextsKeepTheThemesStyles() {
            const section = createTemporaryObject(sectionComponent, root, {
                entries: [entry(1, "report.pdf", "file", "")], fileCount: 1})
            const row = find(section, "fileRow-0")
            const styles = [["fileStem", Theme.textStyles.body], ["fileExtension", Theme.textStyles.body],
                            ["fileSize", Theme.textStyles.caption]]
            for (const [name, style] of styles) {
                const text = find(row, name)
                compare(text.font.pixelSize, style.pixelSize, name)
                compare(text.lineHeight, style.lineHeight, name)
                compare(text.font.weight, style.weight, name)
                compare(text.font.letterSpacing, style.letterSpacing, name)
            }
        }

        // A row makes its tint and focus ring only while it is hovered or focused: a page of
        // cards makes many rows at once.
        function test_fileRowHighlightsOnlyWhileTouched() {
            const section = createTemporaryObject(sectionComponent, root, {
                entries: [entry(1, "a.pdf", "file", ""), entry(2, "b.pdf", "file", "")],
                fileCount: 2})
            const first = find(section, "fileRow-0")
            const second = find(section, "fileRow-1")
            waitForRendering(section)
            compare(find(first, "fileRowTint"), null)
            compare(find(first, "focusRing"), null)

            mouseMove(first, 20, first.height / 2)
            tryVerify(() => find(first, "fileRowTint") !== null)
            tryVerify(() => find(first, "fileRowTint").opacity > 0)
            compare(find(first, "focusRing").visible, false)
            compare(find(second, "fileRowTint"), null)

            second.forceActiveFocus(Qt.TabFocusReason)
            verify(find(second, "focusRing").visible)
            verify(find(second, "fileRowTint").opacity > 0)

            mouseMove(root, root.width - 1, root.height - 1)
            tryVerify(() => find(first, "fileRowTint") === null)
            second.focus = false
            compare(find(second, "focusRing"), null)
        }

        function test_skeletonPulseStopsWhenMotionIsReduced() {
            const still = createTemporaryObject(skeletonComponent, root, {reduceMotion: true})
            verify(!still.pulsing)
            compare(still.progress, 0)
            still.reduceMotion = false
            verify(still.pulsing)
            still.reduceMotion = true
            verify(!still.pulsing)
            compare(still.progress, 0)
        }
    }
}
