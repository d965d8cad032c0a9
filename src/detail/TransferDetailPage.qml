import QtQuick
import QtQuick.Controls.Basic as T
import Plimo.Theme
import Plimo.Ui
import Plimo.Detail
import Plimo.Shell

// The items of one transfer: category tabs, a notice for an unfinished receive, and the
// folder tree or the media grid. Everything it shows comes from its controller.
Item {
    id: page

    // The matched route from the page host.
    property routeMatch route
    // The shell's router, for the back control.
    property Router router: null
    // The application's DetailPageContext; without it the page shows nothing.
    property DetailPageContext context: null
    readonly property var params: route.params
    // The page's own, made by `context`.
    readonly property TransferDetailController controller: context ? context.controller(page)
                                                                   : null
    readonly property Flickable body: controller && controller.showMediaGrid ? grid : tree

    objectName: "page-transfer-detail"

    Binding {
        target: page.controller
        property: "transferId"
        value: page.params.transferId !== undefined ? page.params.transferId : "0"
    }
    Binding {
        target: page.controller
        property: "initialCategory"
        value: page.params.category !== undefined ? page.params.category : 0
    }
    Connections {
        target: page.controller

        function onJumpToTop() {
            tree.positionViewAtBeginning()
            grid.positionViewAtBeginning()
        }
        function onRootPageArrived() {
            // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
            Qt.callLater(page.reportViewport) // qmllint disable type
        }
    }
    Component.onCompleted: {
        if (controller)
            controller.start()
        else
            console.warn("the detail page was made without its context")
    }

    // Tells the controller how much lies below the visible part of the body.
    function reportViewport() {
        const view = page.body
        if (!page.controller || !view.visible || view.height <= 0)
            return
        const content = view === grid ? grid.rowsHeight : view.contentHeight
        page.controller.reportViewport(content + view.originY - view.contentY - view.height)
    }

    // Asks for the thumbnails of the tiles that show and of those within a screen of them.
    function requestThumbnails() {
        if (!page.controller || !grid.visible || grid.height <= 0)
            return
        page.controller.mediaModel.requestViewport(grid.contentY - grid.originY, grid.height,
                                                   grid.height, grid.cellHeight, grid.columns)
    }

    DetailItemMenu {
        id: itemMenu

        controller: page.controller
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.colors.pageBackground
    }

    Column {
        id: header

        width: parent.width

        Item {
            objectName: "transfer-detail-title-bar"
            width: parent.width
            height: 56

            T.ToolButton {
                id: backButton

                objectName: "transfer-detail-back"
                visible: page.router !== null && page.router.depth > 1
                x: Theme.spacings.space12
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                Accessible.name: qsTrId("common.back")
                Accessible.role: Accessible.Button
                onClicked: page.router.pop()
                // Return and Enter press it too, as Space does.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        name: "arrow-left"
                        size: 20
                        color: Theme.colors.textPrimary
                    }
                }
                background: Rectangle {
                    radius: Theme.radii.radius8
                    color: backButton.hovered ? Theme.colors.hoverOverlay : "transparent"

                    FocusRing {
                        shown: backButton.visualFocus
                        controlRadius: parent.radius
                    }
                }
            }

            AppText {
                objectName: "transfer-detail-title"
                x: backButton.visible ? backButton.x + backButton.width + Theme.spacings.space8
                                      : Theme.spacings.space24
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - x - Theme.spacings.space24
                textStyle: Theme.textStyles.sectionTitle
                elide: Text.ElideRight
                text: qsTrId("transferDetail.title")
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        DetailTabRow {
            width: parent.width
            visible: page.controller !== null && page.controller.tabs.count > 1
            tabs: page.controller ? page.controller.tabs : null
            onSelected: category => page.controller.selectCategory(category)
        }

        Rectangle {
            objectName: "transfer-detail-notice"
            visible: page.controller !== null && page.controller.noticeKind !== ""
            readonly property bool failed: page.controller !== null
                                           && page.controller.noticeKind === "failed"
            x: Theme.spacings.space24
            width: parent.width - 2 * Theme.spacings.space24
            height: visible ? noticeText.implicitHeight + 2 * Theme.spacings.space12 : 0
            radius: Theme.radii.radius8
            color: failed ? Theme.colors.dangerSoft : Theme.colors.infoSoft

            AppIcon {
                id: noticeIcon

                x: Theme.spacings.space12
                anchors.verticalCenter: parent.verticalCenter
                size: 18
                name: parent.failed ? "triangle-alert" : "info"
                color: parent.failed ? Theme.colors.danger : Theme.colors.info
            }

            AppText {
                id: noticeText

                anchors.left: noticeIcon.right
                anchors.leftMargin: Theme.spacings.space8
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacings.space12
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                color: parent.failed ? Theme.colors.danger : Theme.colors.info
                text: qsTrId(parent.failed ? "transferDetail.receiveFailedNotice"
                                           : "transferDetail.receiveCanceledNotice")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Item {
            width: 1
            height: Theme.spacings.space8
        }
    }

    Item {
        id: bodyArea

        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ListView {
            id: tree

            objectName: "transfer-detail-tree"
            anchors.fill: parent
            anchors.leftMargin: Theme.spacings.space16
            anchors.rightMargin: Theme.spacings.space16
            visible: page.controller !== null && !page.controller.showMediaGrid
                     && page.controller.rootItemCount > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: page.controller ? page.controller.treeModel : null
            keyNavigationEnabled: false
            reuseItems: true
            T.ScrollBar.vertical: T.ScrollBar {}
            onContentYChanged: page.reportViewport()
            onContentHeightChanged: page.reportViewport()
            onHeightChanged: page.reportViewport()
            // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
            onVisibleChanged: Qt.callLater(page.reportViewport) // qmllint disable type

            // Reach the page's ids: a bound component here is not ready when the view makes its footer,
            // and Qt 6.4's qmllint resolves outer ids only in bound components.
            // qmllint disable unqualified
            delegate: DetailTreeRow {
                width: ListView.view.width
                controller: page.controller
                menu: itemMenu
            }

            footer: DetailPageTail {
                width: ListView.view.width
                owner: page.controller
            }
            // qmllint enable unqualified
        }

        // The media grid: a list of rows of tiles. A list reuses the rows it scrolls out for
        // those it scrolls in, with their tiles, where a grid view makes and destroys every
        // tile that passes.
        ListView {
            id: grid

            readonly property real gap: 8
            readonly property int columns: Math.max(1, Math.ceil((width + gap) / (192 + gap)))
            readonly property real cellWidth: Math.floor(width / columns)
            readonly property real cellHeight: cellWidth
            readonly property int pictureSide: Math.ceil((cellWidth - gap) * Screen.devicePixelRatio)
            // The tiles the grid holds.
            readonly property int tileCount: tileRows.tileCount
            // The height of its rows and footer: the list's own content height is an estimate
            // until it has laid out rows.
            readonly property real rowsHeight: Math.ceil(tileCount / columns) * cellHeight
                                               + (footerItem ? footerItem.height : 0)

            // The tile under the pointer, -1 for none; it follows the content as it scrolls.
            readonly property int hoveredIndex: tilePointer.hovered
                                                ? tileIndexAt(tilePointer.point.scenePosition, contentX, contentY)
                                                : -1

            // The index of the tile at a point of the window, -1 for none; the content offset
            // is the view's.
            function tileIndexAt(scenePosition: point, offsetX: real, offsetY: real): int {
                const inView = mapFromItem(null, scenePosition.x, scenePosition.y)
                const x = inView.x + offsetX
                const row = indexAt(x, inView.y + offsetY)
                const column = Math.floor(x / cellWidth)
                if (row < 0 || x < 0 || column >= columns)
                    return -1
                const index = row * columns + column
                return index < tileCount ? index : -1
            }

            // The tile item of a media row, null when it is not made.
            function tileAt(index) {
                const row = itemAtIndex(Math.floor(index / columns)) as DetailMediaRow
                return row ? row.tileAt(index % columns) : null
            }

            objectName: "transfer-detail-media-grid"
            anchors.fill: parent
            anchors.leftMargin: Theme.spacings.space24 - gap / 2
            anchors.rightMargin: Theme.spacings.space24 - gap / 2
            visible: page.controller !== null && page.controller.showMediaGrid
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: TransferDetailMediaRows {
                id: tileRows

                source: page.controller ? page.controller.mediaModel : null
                columns: grid.columns
            }
            reuseItems: true
            // Rows about to scroll in are built between frames instead of all at once in the
            // frame that shows them. Kept well under the distance from the end at which the next
            // page is asked for: rows added beyond the buffer are built the same way, while rows
            // added inside it would all be built at once in the next layout.
            cacheBuffer: 320
            T.ScrollBar.vertical: T.ScrollBar {}
            onContentYChanged: {
                page.reportViewport()
                page.requestThumbnails()
            }
            onContentHeightChanged: page.reportViewport()
            onHeightChanged: {
                page.reportViewport()
                page.requestThumbnails()
            }
            onCellHeightChanged: page.requestThumbnails()
            // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
            onTileCountChanged: Qt.callLater(page.requestThumbnails) // qmllint disable type
            onVisibleChanged: {
                // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
                Qt.callLater(page.reportViewport) // qmllint disable type
                Qt.callLater(page.requestThumbnails)
            }

            // Reach the page's ids: a bound component here is not ready when the view makes its footer,
            // and Qt 6.4's qmllint resolves outer ids only in bound components.
            // qmllint disable unqualified
            delegate: DetailMediaRow {
                width: grid.width
                rows: tileRows
                controller: page.controller
                menu: itemMenu
                columns: grid.columns
                cellSize: grid.cellWidth
                inset: grid.gap / 2
                pictureSize: Qt.size(grid.pictureSide, grid.pictureSide)
                hoveredIndex: grid.hoveredIndex
            }

            footer: DetailPageTail {
                width: ListView.view.width
                owner: page.controller
            }
            // qmllint enable unqualified

            // One pointer handler for every tile instead of three in each.
            HoverHandler {
                id: tilePointer

                cursorShape: grid.hoveredIndex >= 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
            }

            TapHandler {
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onTapped: (eventPoint, button) => {
                    const index = grid.tileIndexAt(eventPoint.scenePosition, grid.contentX, grid.contentY)
                    const tile = index >= 0 ? grid.tileAt(index) : null
                    if (!tile)
                        return
                    if (button === Qt.RightButton) {
                        const at = tile.mapFromItem(null, eventPoint.scenePosition.x, eventPoint.scenePosition.y)
                        itemMenu.openFor(tile, "media", index, at.x, at.y)
                    } else {
                        page.controller.openRow("media", index)
                    }
                }
            }
        }

        // The tree before its first rows: a progress indicator, Retry, or "Nothing here".
        Item {
            objectName: "transfer-detail-empty-state"
            anchors.fill: parent
            visible: page.controller !== null && !page.controller.showMediaGrid
                     && page.controller.rootItemCount === 0

            BusyRing {
                objectName: "transfer-detail-loading"
                anchors.centerIn: parent
                size: 24
                color: Theme.colors.textSecondary
                visible: page.controller !== null && page.controller.rootLoading
                Accessible.role: Accessible.Indicator
                Accessible.ignored: false
            }

            AppButton {
                objectName: "transfer-detail-retry"
                anchors.centerIn: parent
                visible: page.controller !== null && !page.controller.rootLoading
                         && page.controller.rootFailed
                variant: "outlined"
                text: qsTrId("common.retry")
                Accessible.name: text
                Accessible.role: Accessible.Button
                onClicked: page.controller.loadNextPage()
            }

            AppText {
                objectName: "transfer-detail-nothing"
                anchors.centerIn: parent
                visible: page.controller !== null && !page.controller.rootLoading
                         && !page.controller.rootFailed
                color: Theme.colors.textSecondary
                text: qsTrId("transferDetail.empty")
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
