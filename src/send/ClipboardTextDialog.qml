import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Send

// A received text in the dialog frame: the title, the text (plain, selectable, scrolling past
// 240 pixels) and Close and Copy.
AppDialogShell {
    id: root

    property string title
    property string text
    property string closeLabel
    property string copyLabel
    signal closeRequested
    signal copyRequested

    // The keyboard walks the controls in a loop: Tab past the last comes back to the first.
    function focusFirst() {
        closeButton.forceActiveFocus(Qt.TabFocusReason)
    }
    function focusLast() {
        closeAction.forceActiveFocus(Qt.TabFocusReason)
    }

    Column {
        width: parent.width
        spacing: 0

        Item {
            width: parent.width
            height: Math.max(40, titleText.implicitHeight)

            AppDialogBadge {
                id: badge

                anchors.verticalCenter: parent.verticalCenter
                circleSize: 40
                color: Theme.colors.selectedFill
                icon: "clipboard-copy"
                iconSize: 20
                iconColor: Theme.colors.selectedForeground
            }

            AppText {
                id: titleText

                objectName: "clipboardDialogTitle"
                anchors.left: badge.right
                anchors.leftMargin: Theme.spacings.space12
                anchors.right: closeButton.left
                anchors.rightMargin: Theme.spacings.space8
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                textStyle: Theme.textStyles.cardTitle
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                // The text's own field carries the title as its name.
                Accessible.ignored: true
            }

            IconButton {
                id: closeButton

                objectName: "clipboardDialogCross"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                icon: "x"
                iconColor: Theme.colors.textTertiary
                label: root.closeLabel
                onClicked: root.closeRequested()
                KeyNavigation.backtab: closeAction
            }
        }

        Item { width: 1; height: Theme.spacings.space20 }

        Item {
            objectName: "clipboardDialogTextBox"
            width: parent.width
            height: Math.min(240, body.implicitHeight)

            Flickable {
                id: flick

                // Whether the text is taller than the box. Measured after each change settles,
                // not bound: the bar narrows the text, which makes it taller, which would ask
                // again while the text's width is still being set.
                property bool scrolls: false

                function measure() {
                    scrolls = contentHeight > height
                }

                objectName: "clipboardDialogScroll"
                anchors.fill: parent
                anchors.rightMargin: scrolls ? 10 : 0
                contentWidth: width
                contentHeight: body.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                // Qt 6.4's qmllint takes Qt.callLater for a QJSValue property, not a method.
                onContentHeightChanged: Qt.callLater(flick.measure) // qmllint disable type
                onHeightChanged: Qt.callLater(flick.measure) // qmllint disable type
                Component.onCompleted: Qt.callLater(flick.measure) // qmllint disable type

                TextEdit {
                    id: body

                    objectName: "clipboardDialogText"
                    width: flick.width
                    text: root.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    persistentSelection: true
                    wrapMode: TextEdit.Wrap
                    color: Theme.colors.textPrimary
                    selectionColor: Qt.rgba(Theme.colors.accent.r, Theme.colors.accent.g,
                                            Theme.colors.accent.b, 0.18)
                    selectedTextColor: Theme.colors.textPrimary
                    font.pixelSize: Theme.textStyles.bodyLarge.pixelSize
                    font.weight: Theme.textStyles.bodyLarge.weight
                    Accessible.role: Accessible.EditableText
                    Accessible.name: root.title
                    Accessible.readOnly: true
                }
            }

            // The scroll bar: a thumb along the right edge, draggable.
            Rectangle {
                id: scrollBar

                objectName: "clipboardDialogScrollBar"
                anchors.right: parent.right
                width: 6
                height: parent.height
                radius: 3
                visible: flick.scrolls
                color: Theme.surfaces.progressTrack

                Rectangle {
                    width: parent.width
                    radius: 3
                    height: Math.max(24, parent.height * flick.height / Math.max(1, flick.contentHeight))
                    y: (parent.height - height) * (flick.contentY
                                                   / Math.max(1, flick.contentHeight - flick.height))
                    color: Theme.colors.textTertiary

                    DragHandler {
                        target: null
                        xAxis.enabled: false
                        property real startY: 0
                        onActiveChanged: if (active) startY = flick.contentY
                        onTranslationChanged: {
                            const range = scrollBar.height - parent.height
                            if (range <= 0)
                                return
                            const contentRange = flick.contentHeight - flick.height
                            flick.contentY = Math.max(0, Math.min(contentRange,
                                startY + translation.y * contentRange / range))
                        }
                    }
                }
            }
        }

        Item { width: 1; height: Theme.spacings.space24 }

        Flow {
            width: parent.width
            spacing: Theme.spacings.space8
            layoutDirection: Qt.RightToLeft

            DialogButton {
                objectName: "clipboardDialogCopy"
                filled: true
                icon: "clipboard-copy"
                label: root.copyLabel
                onClicked: root.copyRequested()
            }

            DialogButton {
                id: closeAction

                objectName: "clipboardDialogClose"
                label: root.closeLabel
                onClicked: root.closeRequested()
                KeyNavigation.tab: closeButton
            }
        }
    }
}
