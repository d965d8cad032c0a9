import QtQuick
import Plimo.Theme
import Plimo.Ui

// One row of a file list: icon, name with its extension dimmed, size, a faint line below unless
// it is the last. `entry` is {path, name, sizeText, iconName, iconColor, kind} and may name the
// row with `accessibleName`; `kind` 0 is a folder. The lazy list of the send page and the plain
// lists of the record cards draw their rows with it.
Item {
    id: row

    required property var entry
    required property int index
    property bool last: true
    // The size's opacity: a list that shows sizes only while hovered fades them for all its rows.
    property real sizeOpacity: 1
    readonly property bool isDirectory: entry.kind === 0
    readonly property string shownName: TransferEntryViews.singleLine(entry.name)
    // The width between the icon and the size that the name may take.
    readonly property real nameRoom: size.x - Theme.spacings.space12 - stem.x
    signal tapped(var item)

    // The kit's text in the body style (14 px on 22, regular), its values written out: a page of
    // cards makes many rows at once, and a binding per font field of each text costs more there
    // than everything else the row shows.
    component RowText: Text {
        color: Theme.colors.textPrimary
        textFormat: Text.PlainText
        font.pixelSize: 14
        font.weight: Font.Normal
        lineHeightMode: Text.FixedHeight
        lineHeight: 22
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
    }

    objectName: "fileRow-" + index
    implicitHeight: 22 + 2 * Theme.spacings.space8
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: entry.accessibleName ? entry.accessibleName : shownName
    Accessible.description: entry.sizeText
    Accessible.focusable: true
    Accessible.onPressAction: row.tapped(row.entry)
    Keys.onSpacePressed: row.tapped(row.entry)
    Keys.onReturnPressed: row.tapped(row.entry)
    Keys.onEnterPressed: row.tapped(row.entry)

    // The tint and the focus ring are made only while the row is hovered, pressed or focused:
    // a page of cards makes many rows, and a person touches few of them. The loader makes them
    // outside this file's context, so it is not a bound component file, and the 6.4 lint tool
    // resolves outer ids only in bound components.
    // qmllint disable unqualified
    Loader {
        anchors.fill: parent
        active: hover.hovered || primaryTap.pressed || row.activeFocus

        sourceComponent: Item {
            PreviewInteractionOverlay {
                objectName: "fileRowTint"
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
        }
    }
    // qmllint enable unqualified

    // The kit's icon written out: one item per row instead of two.
    TintedSvg {
        id: icon

        x: Theme.spacings.space8
        y: Math.round((row.height - height) / 2)
        width: 22
        height: 22
        source: row.entry.iconName ? ":/icons/lucide/" + row.entry.iconName + ".svg" : ""
        fromColor: "currentColor"
        toColor: row.entry.iconColor ? row.entry.iconColor : Theme.colors.textSecondary
    }

    // The name: the stem elided to leave room for the dimmed extension, which follows it. The
    // extension is cut at the name's end only when it alone is wider than the room.
    RowText {
        id: stem

        objectName: "fileStem"
        x: icon.x + icon.width + Theme.spacings.space12
        y: Math.round((row.height - height) / 2)
        width: Math.min(implicitWidth, row.nameRoom - extension.implicitWidth)
        text: TransferEntryViews.fileStem(row.shownName, row.isDirectory)
        elide: Text.ElideRight
    }

    RowText {
        id: extension

        objectName: "fileExtension"
        x: stem.x + Math.max(0, stem.width)
        y: stem.y
        width: Math.min(implicitWidth, row.nameRoom)
        text: TransferEntryViews.fileExtension(row.shownName, row.isDirectory)
        visible: text.length > 0
        clip: implicitWidth > row.nameRoom
        opacity: 0.58
    }

    RowText {
        id: size

        objectName: "fileSize"
        anchors.right: parent.right
        anchors.rightMargin: Theme.spacings.space8
        anchors.verticalCenter: parent.verticalCenter
        text: row.entry.sizeText
        // The caption style: 12 px on 18.
        font.pixelSize: 12
        lineHeight: 18
        color: Theme.colors.textSecondary
        opacity: row.sizeOpacity
    }

    Rectangle {
        objectName: "fileDivider"
        y: row.height - 1
        width: row.width
        height: 1
        color: Theme.colors.border
        opacity: 0.16
        visible: !row.last
    }

    HoverHandler {
        id: hover

        cursorShape: Qt.PointingHandCursor
    }

    TapHandler {
        id: primaryTap

        acceptedButtons: Qt.LeftButton
        onTapped: row.tapped(row.entry)
    }
}
