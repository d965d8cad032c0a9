pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as T
import Plimo.Theme
import Plimo.Ui

// One line of the folder tree: an item (indented by its depth) or a folder's status line.
Item {
    id: row

    required property int index
    required property int kind
    required property int depth
    required property string name
    required property string toolTip
    required property string rowKey
    required property bool isFolder
    required property bool expanded
    required property bool folderLoading
    required property string folderKey
    required property var fileCount
    required property string sizeText
    required property string iconName
    required property var iconColor
    required property string badge

    property var controller: null
    property var menu: null

    // TransferDetailTreeModel.RowKind
    readonly property bool isItem: kind === 0
    readonly property real indent: depth * 20
    readonly property string detail: isFolder ? (fileCount > 0 ? fileCount + " " + qsTrId("home.files") : "")
                                              : sizeText

    objectName: isItem ? rowKey : "transfer-detail-status-" + folderKey + "-" + kind
    height: isItem ? 38 : 34
    activeFocusOnTab: isItem || kind === 2 || kind === 4

    Accessible.role: isItem ? Accessible.Button : (kind === 2 || kind === 4 ? Accessible.Button
                                                                              : Accessible.StaticText)
    Accessible.name: isItem ? name : statusText.text
    Accessible.onPressAction: activate()

    function activate() {
        if (isItem)
            controller.openRow("tree", index)
        else if (kind === 2 || kind === 4)
            controller.loadFolderPage(folderKey)
    }

    Keys.onPressed: event => {
        if (event.isAutoRepeat && event.key !== Qt.Key_Up && event.key !== Qt.Key_Down)
            return
        // The menu key and Shift+F10 open an item's menu, as a right click does.
        if (MenuKeys.asksForMenu(event.key, event.modifiers)) {
            if (row.isItem) {
                row.menu.openFor(row, "tree", row.index, row.width / 2, row.height / 2)
                event.accepted = true
            }
            return
        }
        switch (event.key) {
        case Qt.Key_Down:
            row.nextItemInFocusChain(true).forceActiveFocus()
            break
        case Qt.Key_Up:
            row.nextItemInFocusChain(false).forceActiveFocus()
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
            row.activate()
            break
        case Qt.Key_Space:
            if (!row.isFolder && row.isItem)
                return
            row.activate()
            break
        case Qt.Key_Right:
            if (!row.isFolder || row.expanded)
                return
            row.controller.toggleFolder(row.folderKey)
            break
        case Qt.Key_Left:
            if (!row.isFolder || !row.expanded)
                return
            row.controller.toggleFolder(row.folderKey)
            break
        default:
            return
        }
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.radii.radius8
        color: Theme.colors.hoverOverlay
        visible: row.isItem && hover.hovered
    }

    FocusRing {
        shown: row.activeFocus
        offset: -2
        controlRadius: Theme.radii.radius8
    }

    HoverHandler {
        id: hover

        cursorShape: row.isItem || row.kind === 2 || row.kind === 4 ? Qt.PointingHandCursor
                                                                      : Qt.ArrowCursor
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: row.activate()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: row.isItem
        onTapped: eventPoint => row.menu.openFor(row, "tree", row.index, eventPoint.position.x,
                                                 eventPoint.position.y)
    }

    // Item line.
    Item {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacings.space8 + row.indent
        anchors.rightMargin: Theme.spacings.space8
        visible: row.isItem

        Item {
            id: leading

            width: 20
            height: 20
            anchors.verticalCenter: parent.verticalCenter

            BusyRing {
                anchors.centerIn: parent
                color: Theme.colors.textSecondary
                visible: row.isFolder && row.folderLoading
            }

            AppIcon {
                anchors.centerIn: parent
                visible: row.isFolder && !row.folderLoading
                name: row.expanded ? "chevron-down" : "chevron-right"
                size: 16
                color: Theme.colors.textSecondary
            }
        }

        AppIcon {
            id: icon

            anchors.left: leading.right
            anchors.leftMargin: Theme.spacings.space4
            anchors.verticalCenter: parent.verticalCenter
            name: row.iconName
            size: 20
            color: row.iconColor !== undefined && row.iconColor !== null ? row.iconColor
                                                                          : Theme.colors.textSecondary
        }

        AppText {
            id: nameText

            anchors.left: icon.right
            anchors.leftMargin: Theme.spacings.space8
            anchors.right: trailing.left
            anchors.rightMargin: Theme.spacings.space12
            anchors.verticalCenter: parent.verticalCenter
            text: row.name
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Row {
            id: trailing

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: Theme.spacings.space8

            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: row.detail
                textStyle: Theme.textStyles.caption
                color: Theme.colors.textSecondary
                visible: text.length > 0
            }

            Rectangle {
                readonly property bool received: row.badge === "received"
                readonly property bool failed: row.controller && row.controller.noticeKind === "failed"

                objectName: received ? "transfer-detail-status-received"
                                     : "transfer-detail-status-not-received"
                visible: row.badge.length > 0
                Accessible.role: Accessible.StaticText
                Accessible.name: badgeText.text
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 2 * Theme.spacings.space8
                height: 22
                radius: 11
                color: received ? Theme.colors.successSoft
                                : failed ? Theme.colors.dangerSoft : Theme.colors.infoSoft

                AppText {
                    id: badgeText

                    anchors.centerIn: parent
                    textStyle: Theme.textStyles.caption
                    color: parent.received ? Theme.colors.success
                                           : parent.failed ? Theme.colors.danger : Theme.colors.info
                    text: qsTrId(parent.received ? "transferDetail.received"
                                                 : "transferDetail.notReceived")
                }
            }
        }

        T.ToolTip {
            visible: hover.hovered && row.isItem && row.toolTip.length > 0
            delay: 600
            x: nameText.x
            y: parent.height
            contentItem: AppText {
                text: row.toolTip
                textStyle: Theme.textStyles.caption
                color: Theme.colors.textPrimary
                wrapMode: Text.WrapAnywhere
            }
            background: Rectangle {
                radius: Theme.radii.radius4
                color: Theme.surfaces.card
                border.width: 1
                border.color: Theme.colors.border
            }
        }
    }

    // Status line under an open folder.
    Row {
        anchors.left: parent.left
        anchors.leftMargin: Theme.spacings.space8 + row.indent + 24
        anchors.verticalCenter: parent.verticalCenter
        spacing: Theme.spacings.space8
        visible: !row.isItem

        BusyRing {
            anchors.verticalCenter: parent.verticalCenter
            size: 14
            color: Theme.colors.textSecondary
            visible: row.kind === 1
        }

        AppText {
            id: statusText

            anchors.verticalCenter: parent.verticalCenter
            textStyle: Theme.textStyles.caption
            color: row.kind === 2 ? Theme.colors.danger
                   : row.kind === 4 ? Theme.colors.accent : Theme.colors.textSecondary
            font.underline: (row.kind === 2 || row.kind === 4) && hover.hovered
            text: {
                switch (row.kind) {
                case 1: return qsTrId("desktopMe.reading")
                case 2: return qsTrId("common.retry")
                case 3: return qsTrId("transferDetail.empty")
                case 4: return qsTrId("transferDetail.loadMore")
                }
                return ""
            }
        }
    }
}
