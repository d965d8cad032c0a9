pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records

// A record card: the peer device's icon and name, then the body top to bottom.
Item {
    id: root

    property string deviceName
    property int devicePlatform: 0
    property color titleColor: Theme.colors.textPrimary
    default property alias body: bodyColumn.data
    readonly property color fill: card.fill

    implicitHeight: card.implicitHeight

    CardContainer {
        id: card

        width: root.width
        animateHeight: false

        Column {
            id: column

            width: parent.width

            Item {
                width: parent.width
                height: Math.max(16, name.implicitHeight)

                AppIcon {
                    id: platformIcon

                    objectName: "devicePlatformIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    name: TransferCardViews.platformIcon(root.devicePlatform)
                    size: 16
                    color: Theme.scheme.primary
                }

                AppText {
                    id: name

                    objectName: "deviceName"
                    Accessible.name: text
                    anchors.verticalCenter: parent.verticalCenter
                    x: platformIcon.width + 8
                    width: parent.width - x
                    text: root.deviceName
                    textStyle: Theme.textStyles.cardTitle
                    font.pixelSize: card.spacing.titleFontSize
                    color: root.titleColor
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            Item {
                width: 1
                height: card.spacing.headerGap
            }

            Column {
                id: bodyColumn

                width: parent.width
            }
        }
    }
}
