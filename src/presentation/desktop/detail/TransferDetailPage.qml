pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as T
import Plimo.Theme
import Plimo.Ui
import Plimo.Desktop.Detail

// The items of one transfer: category tabs, a notice for an unfinished receive, and the
// folder tree or the media grid. Everything it shows comes from its controller.
Item {
    id: page

    // {name, location, matchedLocation, params} from the page host.
    property var route: null
    // The shell's router, for the back control.
    property var router: null
    readonly property var params: route && route.params ? route.params : ({})
    readonly property alias controller: controller
    readonly property Item body: controller.showMediaGrid ? grid : tree

    objectName: "page-transfer-detail"

    TransferDetailController {
        id: controller

        transferId: page.params.transferId !== undefined ? page.params.transferId : 0
        initialCategory: page.params.category !== undefined ? page.params.category : 0
        Component.onCompleted: start()
        onJumpToTop: {
            tree.positionViewAtBeginning()
            grid.positionViewAtBeginning()
        }
        onRootPageArrived: Qt.callLater(page.reportViewport)
    }

    // Tells the controller how much lies below the visible part of the body.
    function reportViewport() {
        const view = page.body
        if (!view.visible || view.height <= 0)
            return
        controller.reportViewport(view.contentHeight + view.originY - view.contentY - view.height)
    }

    DetailItemMenu {
        id: itemMenu

        controller: controller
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
                Accessible.name: (Texts.revision, Texts.t("common.close"))
                Accessible.role: Accessible.Button
                onClicked: page.router.pop()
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
                text: (Texts.revision, Texts.t("transferDetail.title"))
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        DetailTabRow {
            width: parent.width
            visible: controller.tabs.length > 1
            tabs: controller.tabs
            onSelected: category => controller.selectCategory(category)
        }

        Rectangle {
            objectName: "transfer-detail-notice"
            visible: controller.noticeKind !== ""
            readonly property bool failed: controller.noticeKind === "failed"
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
                text: (Texts.revision, Texts.t(parent.failed ? "transferDetail.receiveFailedNotice"
                                                              : "transferDetail.receiveCanceledNotice"))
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
            visible: !controller.showMediaGrid && controller.rootItemCount > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: controller.treeModel
            keyNavigationEnabled: false
            reuseItems: true
            T.ScrollBar.vertical: T.ScrollBar {}
            onContentYChanged: page.reportViewport()
            onContentHeightChanged: page.reportViewport()
            onHeightChanged: page.reportViewport()
            onVisibleChanged: Qt.callLater(page.reportViewport)

            delegate: DetailTreeRow {
                width: ListView.view.width
                controller: controller
                menu: itemMenu
            }

            footer: PageTail {
                width: ListView.view.width
            }
        }

        GridView {
            id: grid

            readonly property real gap: 8
            readonly property int columns: Math.max(1, Math.ceil((width + gap) / (192 + gap)))

            objectName: "transfer-detail-media-grid"
            anchors.fill: parent
            anchors.leftMargin: Theme.spacings.space24 - gap / 2
            anchors.rightMargin: Theme.spacings.space24 - gap / 2
            visible: controller.showMediaGrid
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            cellWidth: Math.floor(width / columns)
            cellHeight: cellWidth
            model: controller.mediaModel
            reuseItems: true
            cacheBuffer: 0
            T.ScrollBar.vertical: T.ScrollBar {}
            onContentYChanged: page.reportViewport()
            onContentHeightChanged: page.reportViewport()
            onHeightChanged: page.reportViewport()
            onVisibleChanged: Qt.callLater(page.reportViewport)

            delegate: DetailMediaTile {
                width: GridView.view.cellWidth
                height: GridView.view.cellHeight
                inset: grid.gap / 2
                controller: controller
                menu: itemMenu
            }

            footer: PageTail {
                width: GridView.view.width
            }
        }

        // The tree before its first rows: a progress indicator, Retry, or "Nothing here".
        Item {
            objectName: "transfer-detail-empty-state"
            anchors.fill: parent
            visible: !controller.showMediaGrid && controller.rootItemCount === 0

            T.BusyIndicator {
                objectName: "transfer-detail-loading"
                anchors.centerIn: parent
                visible: controller.rootLoading
                running: visible
                Accessible.role: Accessible.Indicator
            }

            AppButton {
                objectName: "transfer-detail-retry"
                anchors.centerIn: parent
                visible: !controller.rootLoading && controller.rootFailed
                variant: "outlined"
                text: (Texts.revision, Texts.t("common.retry"))
                Accessible.name: text
                Accessible.role: Accessible.Button
                onClicked: controller.loadNextPage()
            }

            AppText {
                objectName: "transfer-detail-nothing"
                anchors.centerIn: parent
                visible: !controller.rootLoading && !controller.rootFailed
                color: Theme.colors.textSecondary
                text: (Texts.revision, Texts.t("transferDetail.empty"))
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // The cell after the last root item while the next page loads or after it failed.
    component PageTail: Item {
        readonly property bool active: controller.rootLoading || controller.rootFailed

        height: active && controller.rootItemCount > 0 || (active && controller.showMediaGrid) ? 56 : 0
        visible: height > 0

        T.BusyIndicator {
            anchors.centerIn: parent
            width: 28
            height: 28
            visible: controller.rootLoading
            running: visible
        }

        AppButton {
            objectName: "transfer-detail-tail-retry"
            anchors.centerIn: parent
            visible: !controller.rootLoading && controller.rootFailed
            variant: "text"
            text: (Texts.revision, Texts.t("common.retry"))
            Accessible.name: text
            Accessible.role: Accessible.Button
            onClicked: controller.loadNextPage()
        }
    }
}
