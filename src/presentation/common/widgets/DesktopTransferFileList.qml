pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui

// Rows for folders and plain files, a faint line between two rows. Each item is {path, name,
// sizeText, iconName, iconColor, kind} and may name its row with `accessibleName`; `path` is
// the caller's key, handed back unchanged and never shown; `kind` 0 is a folder. `items` is a
// list of such records or an item model with those roles. Rows are made only where the list
// is on screen (`visibleTop` to `visibleBottom`, in the list's own coordinates), so a long
// list costs what it shows. The send page and the record cards both use it.
Item {
    id: root

    property var items: []
    property bool showSize: false
    property bool secondaryTapEnabled: true
    property real visibleTop: 0
    property real visibleBottom: height
    readonly property int count: rows.count
    readonly property real rowHeight: 22 + 2 * Theme.spacings.space8
    signal tapped(var item)
    signal secondaryTapped(var item, point scenePosition)

    implicitHeight: rows.count * rowHeight
    visible: rows.count > 0

    ListView {
        id: rows

        width: root.width
        height: count * root.rowHeight
        clip: true
        interactive: false
        currentIndex: -1
        // No current row: the view would keep it made wherever the page is scrolled.
        onCurrentIndexChanged: if (currentIndex !== -1) currentIndex = -1
        keyNavigationEnabled: false
        cacheBuffer: 0
        // Negative margins: delegates are made only for the rows on screen (its end excluded).
        displayMarginBeginning: -Math.max(0, Math.min(height, root.visibleTop))
        displayMarginEnd: -Math.max(1, Math.min(height, height - root.visibleBottom + 1))
        model: root.items
        // Laid out at once, not at the next frame: the rows are there when asked for.
        onHeightChanged: forceLayout()
        onDisplayMarginBeginningChanged: forceLayout()
        onDisplayMarginEndChanged: forceLayout()

        delegate: Item {
            id: row

            required property var model
            required property int index
            // A record of a list, or the row of an item model.
            readonly property var entry: model.modelData !== undefined ? model.modelData : model
            readonly property bool isDirectory: entry.kind === 0
            readonly property string shownName: TransferEntryViews.singleLine(entry.name)
            readonly property var split: TransferEntryViews.splitFileName(shownName, isDirectory)

            objectName: "fileRow-" + index
            width: rows.width
            height: root.rowHeight
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: entry.accessibleName ? entry.accessibleName : shownName
            Accessible.description: entry.sizeText
            Accessible.focusable: true
            Accessible.onPressAction: root.tapped(row.entry)
            Keys.onSpacePressed: root.tapped(row.entry)
            Keys.onReturnPressed: root.tapped(row.entry)

            PreviewInteractionOverlay {
                anchors.fill: parent
                radius: Theme.radii.radius8
                hovered: hover.hovered || row.activeFocus
                pressed: primaryTap.pressed
            }

            FocusRing {
                shown: row.activeFocus
                offset: -2
                controlRadius: Theme.radii.radius8
            }

            AppIcon {
                id: icon

                x: Theme.spacings.space8
                anchors.verticalCenter: parent.verticalCenter
                size: 22
                name: row.entry.iconName
                color: row.entry.iconColor ? row.entry.iconColor : Theme.colors.textSecondary
            }

            Row {
                id: nameRow

                objectName: "fileName"
                anchors.left: icon.right
                anchors.leftMargin: Theme.spacings.space12
                anchors.right: size.left
                anchors.rightMargin: Theme.spacings.space12
                anchors.verticalCenter: parent.verticalCenter
                clip: true

                AppText {
                    id: stem

                    objectName: "fileStem"
                    width: Math.min(implicitWidth, nameRow.width - extension.implicitWidth)
                    text: row.split.stem
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                AppText {
                    id: extension

                    objectName: "fileExtension"
                    text: row.split.extension
                    visible: text.length > 0
                    horizontalAlignment: Text.AlignLeft
                    opacity: 0.58
                    maximumLineCount: 1
                }
            }

            AppText {
                id: size

                objectName: "fileSize"
                anchors.right: parent.right
                anchors.rightMargin: Theme.spacings.space8
                anchors.verticalCenter: parent.verticalCenter
                text: row.entry.sizeText
                textStyle: Theme.textStyles.caption
                color: Theme.colors.textSecondary
                opacity: root.showSize ? 1 : 0
                Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
            }

            Rectangle {
                objectName: "fileDivider"
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Theme.colors.border
                opacity: 0.16
                visible: row.index < rows.count - 1
            }

            HoverHandler {
                id: hover

                cursorShape: Qt.PointingHandCursor
            }

            TapHandler {
                id: primaryTap

                acceptedButtons: Qt.LeftButton
                onTapped: root.tapped(row.entry)
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                enabled: root.secondaryTapEnabled
                onPressedChanged: if (pressed) root.secondaryTapped(row.entry,
                                                                    row.mapToItem(null, point.position))
            }
        }
    }
}
