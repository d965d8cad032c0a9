pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Ui
import Plimo.Records

// A placeholder card of the shape of a record card, pulsing on its own. Hidden from assistive
// technology and from the pointer.
SkeletonBreathing {
    id: root

    property bool wide: true
    readonly property int tiles: wide ? 4 : 2

    implicitHeight: card.implicitHeight
    Accessible.ignored: true
    enabled: false

    CardContainer {
        id: card

        width: root.width
        animateHeight: false

        Column {
            width: parent.width

            Item {
                width: parent.width
                height: 44

                SkeletonBone {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    color: root.boneColor
                }

                SkeletonBone {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 24
                    width: (parent.width - 24 - 44) / 2
                    height: 14
                    color: root.boneColor
                }

                SkeletonBone {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    color: root.boneColor
                }
            }

            Row {
                id: previewRow

                readonly property real tileSize: (parent.width - (root.tiles - 1) * 8) / root.tiles

                spacing: 8

                Repeater {
                    model: root.tiles

                    SkeletonBone {
                        width: previewRow.tileSize
                        height: previewRow.tileSize
                        boneRadius: 8
                        color: root.boneColor
                    }
                }
            }

            Item {
                width: 1
                height: 8
            }

            Item {
                width: parent.width
                height: 40

                SkeletonBone {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    color: root.boneColor
                }

                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 28
                    width: parent.width - 28 - 28
                    spacing: 6

                    SkeletonBone {
                        width: parent.width * 0.45
                        height: 12
                        color: root.boneColor
                    }

                    SkeletonBone {
                        width: parent.width * 0.3
                        height: 10
                        color: root.boneColor
                    }
                }

                SkeletonBone {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    color: root.boneColor
                }
            }
        }
    }
}
