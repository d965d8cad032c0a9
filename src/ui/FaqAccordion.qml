pragma ComponentBehavior: Bound

import QtQuick
import Plimo.Ui
import Plimo.Theme

// Questions and answers of which at most one is open; the first starts open.
// items: a model with the roles question and answer.
Rectangle {
    id: root

    property var items: null
    property bool compact: false
    property int openIndex: 0

    function toggle(index) {
        openIndex = openIndex === index ? -1 : index
    }

    implicitWidth: 400
    implicitHeight: list.implicitHeight + 2
    color: Theme.surfaces.card
    radius: Theme.radii.radius12
    border.width: 1
    border.color: Theme.surfaces.outline
    clip: true

    Column {
        id: list

        x: 1
        y: 1
        width: root.width - 2

        Repeater {
            id: rows

            model: root.items

            Column {
                id: item

                required property string question
                required property string answer
                required property int index
                readonly property bool open: root.openIndex === index

                objectName: "faqItem" + index
                width: list.width

                Rectangle {
                    width: parent.width
                    height: header.height + answerBox.height
                    color: item.open ? Qt.rgba(Theme.colors.selectedFill.r, Theme.colors.selectedFill.g,
                                               Theme.colors.selectedFill.b, 0.45) : "transparent"
                    Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.OutQuad } }

                    Item {
                        id: header

                        width: parent.width
                        height: Math.max(questionText.implicitHeight, 26)
                                + 2 * (root.compact ? Theme.spacings.space8 : Theme.spacings.space12)
                        objectName: "faqQuestion" + item.index
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: item.question
                        Accessible.focusable: true
                        Accessible.onPressAction: root.toggle(item.index)
                        Keys.onReturnPressed: root.toggle(item.index)
                        Keys.onEnterPressed: root.toggle(item.index)
                        Keys.onSpacePressed: root.toggle(item.index)

                        // Rounded as a row's ring, and far enough inside the box that the
                        // first and last question's rings stay within its rounded corners.
                        FocusRing {
                            shown: header.activeFocus
                            offset: -3
                            controlRadius: Theme.radii.radius8
                        }

                        AppText {
                            id: questionText

                            anchors.left: parent.left
                            anchors.leftMargin: Theme.spacings.space16
                            anchors.right: chevron.left
                            anchors.rightMargin: Theme.spacings.space12
                            anchors.verticalCenter: parent.verticalCenter
                            text: item.question
                            textStyle: Theme.textStyles.bodyEmphasized
                            wrapMode: Text.Wrap
                            color: item.open ? Theme.colors.accent : Theme.colors.textPrimary
                        }

                        Rectangle {
                            id: chevron

                            anchors.right: parent.right
                            anchors.rightMargin: Theme.spacings.space16
                            anchors.verticalCenter: parent.verticalCenter
                            width: 26
                            height: 26
                            radius: 13
                            color: item.open ? Theme.colors.selectedFill : "transparent"
                            Behavior on color { ColorAnimation { duration: 220 } }

                            AppIcon {
                                anchors.centerIn: parent
                                name: "chevron-down"
                                size: 16
                                color: item.open ? Theme.colors.accent : Theme.colors.textSecondary
                                rotation: item.open ? 180 : 0
                                Behavior on rotation { NumberAnimation { duration: 220; easing.type: Easing.OutQuad } }
                            }
                        }

                        TapHandler {
                            onTapped: root.toggle(item.index)
                        }
                    }

                    Item {
                        id: answerBox

                        anchors.top: header.bottom
                        width: parent.width
                        height: item.open ? answerText.implicitHeight + Theme.spacings.space12 : 0
                        clip: true
                        Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.OutQuad } }

                        Text {
                            id: answerText

                            objectName: "faqAnswer" + item.index
                            x: Theme.spacings.space16
                            width: parent.width - 2 * Theme.spacings.space16
                            text: item.answer
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Theme.colors.textSecondary
                            font.pixelSize: root.compact ? Theme.textStyles.caption.pixelSize
                                                         : Theme.textStyles.body.pixelSize
                            lineHeightMode: Text.FixedHeight
                            lineHeight: Math.round(font.pixelSize * 1.55)
                            opacity: item.open ? 1 : 0
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Behavior on opacity { NumberAnimation { duration: 220 } }
                        }
                    }
                }

                Rectangle {
                    visible: item.index < rows.count - 1
                    x: Theme.spacings.space16
                    width: parent.width - 2 * Theme.spacings.space16
                    height: 1
                    color: Qt.rgba(Theme.colors.border.r, Theme.colors.border.g, Theme.colors.border.b,
                                   0.2)
                }
            }
        }
    }
}
