import QtQuick
import Plimo.Ui
import Plimo.Theme

// The empty view of the device list and the record lists: an illustration, a title and a body.
// `variant` is "devices", "sent" or "received".
Item {
    id: root

    property string variant: "devices"
    property string title
    property string body
    property real leftPadding: Theme.spacings.space32
    property real rightPadding: Theme.spacings.space32
    property real topPadding: 0
    property real bottomPadding: 0

    implicitWidth: column.implicitWidth + leftPadding + rightPadding
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    Column {
        id: column

        x: root.leftPadding + (root.width - root.leftPadding - root.rightPadding - width) / 2
        y: root.topPadding + Math.max(0, (root.height - root.topPadding - root.bottomPadding - height) / 2)
        width: Math.min(340, Math.max(0, root.width - root.leftPadding - root.rightPadding))
        spacing: 0

        TintedSvg {
            objectName: "emptyStateIllustration"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160
            height: 120
            source: ":/qt/qml/Plimo/Ui/assets/empty_states/empty_" + root.variant + "_c.svg"
            fromColor: "#1A1410"
            toColor: Theme.dark ? Theme.colors.textSecondary : "#1A1410"
        }

        Item { width: 1; height: Theme.spacings.space16 }

        AppText {
            objectName: "emptyStateTitle"
            width: parent.width
            text: root.title
            textStyle: Theme.textStyles.sectionTitle
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.name: text
        }

        Item { width: 1; height: Theme.spacings.space8 }

        Text {
            objectName: "emptyStateBody"
            width: parent.width
            text: root.body
            textFormat: Text.PlainText
            color: Theme.colors.textSecondary
            font.pixelSize: 12
            lineHeightMode: Text.FixedHeight
            lineHeight: 18
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Accessible.name: text
        }
    }
}
