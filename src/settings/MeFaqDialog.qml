pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as C
import Plimo.Theme
import Plimo.Ui
import Plimo.Settings

// The questions and answers, over the window. Open with show(items).
C.Popup {
    id: root

    property FaqItemsModel items: null

    function show(faqItems) {
        items = faqItems
        accordion.openIndex = 0
        open()
    }

    objectName: "faqDialog"
    parent: C.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(560, (parent ? parent.width : 600) - 2 * Theme.spacings.space24)
    height: Math.min(680, (parent ? parent.height : 720) - 2 * Theme.spacings.space24,
                     header.height + accordion.implicitHeight + 3 * Theme.spacings.space24)
    modal: true
    focus: true
    padding: 0
    closePolicy: C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutside

    PopupFocusReturn {
        popup: root
    }

    C.Overlay.modal: Rectangle {
        color: Theme.colors.scrim
    }

    background: ShadowedRect {
        color: Theme.colors.surface
        radius: Theme.radii.radius20
        borderWidth: 1
        borderColor: Theme.colors.border
        shadows: [Theme.shadows.dialogShadow]
    }

    // The popup reads the header and accordion by id, so its content is made at once. Qt 6.4's
    // Controls defer contentItem with no way to mark it immediate but an id under it, which the
    // lint tool reports.
    contentItem: Item { // qmllint disable deferred-property-id
        // The focus lands here, on the named dialog, rather than on the popup's nameless frame.
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: qsTrId("me.faq")

        Item {
            id: header

            x: Theme.spacings.space24
            y: Theme.spacings.space20
            width: parent.width - 2 * Theme.spacings.space24
            height: 36

            Rectangle {
                id: badge

                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                radius: Theme.radii.radius8
                color: Theme.colors.selectedFill

                AppIcon {
                    anchors.centerIn: parent
                    name: "circle-help"
                    size: 18
                    color: Theme.colors.accent
                }
            }

            AppText {
                anchors.left: badge.right
                anchors.leftMargin: Theme.spacings.space12
                anchors.right: close.left
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("me.faq")
                textStyle: Theme.textStyles.sectionTitle
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            C.AbstractButton {
                id: close

                objectName: "faqClose"
                // Return and Enter press it too, as Space does.
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: qsTrId("common.close")
                onClicked: root.close()
                C.ToolTip.visible: hovered
                C.ToolTip.text: qsTrId("common.close")
                C.ToolTip.delay: 600

                background: Rectangle {
                    radius: 16
                    color: close.hovered ? Theme.colors.hoverOverlay : "transparent"

                    FocusRing {
                        shown: close.visualFocus
                        controlRadius: parent.radius
                    }
                }
                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        name: "x"
                        size: 18
                        color: Theme.colors.textSecondary
                    }
                }
            }
        }

        Flickable {
            id: scroller

            anchors.top: header.bottom
            anchors.topMargin: Theme.spacings.space16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Theme.spacings.space24
            x: Theme.spacings.space24
            width: parent.width - 2 * Theme.spacings.space24
            contentWidth: width
            contentHeight: accordion.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            C.ScrollBar.vertical: C.ScrollBar {}

            FaqAccordion {
                id: accordion

                objectName: "faqAccordion"
                width: scroller.width
                compact: true
                items: root.items
            }
        }
    }
}
