pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui

// Rows for folders and plain files, a faint line between two rows. Each item is {path, name,
// sizeText, iconName, iconColor, kind} and may name its row with `accessibleName`; `path` is
// the caller's key, handed back unchanged and never shown; `kind` 0 is a folder. The send page
// and the record cards both use it.
Item {
    id: root

    property var items: []
    property bool showSize: false
    property bool secondaryTapEnabled: true
    signal tapped(var item)
    signal secondaryTapped(var item, point scenePosition)

    implicitHeight: items.length === 0 ? 0 : column.implicitHeight
    visible: items.length > 0

    Column {
        id: column

        width: root.width
        clip: true

        Repeater {
            model: root.items

            Item {
                id: row

                required property var modelData
                required property int index
                readonly property bool isDirectory: modelData.kind === 0
                readonly property string shownName: TransferEntryViews.singleLine(modelData.name)
                readonly property var split: TransferEntryViews.splitFileName(shownName,
                                                                              isDirectory)

                objectName: "fileRow-" + index
                width: column.width
                height: 22 + 2 * Theme.spacings.space8
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: modelData.accessibleName ? modelData.accessibleName : shownName
                Accessible.description: modelData.sizeText
                Accessible.focusable: true
                Accessible.onPressAction: root.tapped(row.modelData)
                Keys.onSpacePressed: root.tapped(row.modelData)
                Keys.onReturnPressed: root.tapped(row.modelData)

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
                    name: row.modelData.iconName
                    color: row.modelData.iconColor ? row.modelData.iconColor : Theme.colors.textSecondary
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
                    text: row.modelData.sizeText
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
                    visible: row.index < root.items.length - 1
                }

                HoverHandler {
                    id: hover

                    cursorShape: Qt.PointingHandCursor
                }

                TapHandler {
                    id: primaryTap

                    acceptedButtons: Qt.LeftButton
                    onTapped: root.tapped(row.modelData)
                }

                TapHandler {
                    acceptedButtons: Qt.RightButton
                    enabled: root.secondaryTapEnabled
                    onPressedChanged: if (pressed) root.secondaryTapped(row.modelData,
                                                                       row.mapToItem(null, point.position))
                }
            }
        }
    }
}
