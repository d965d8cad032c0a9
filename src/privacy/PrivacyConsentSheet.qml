pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls as C
import Plimo.Theme
import Plimo.Ui
import Plimo.Privacy

// The consent panel over the whole window: what the app collects, a link to the policy, and
// Don't agree / Agree. A barrier takes every click outside the panel; back does nothing.
FocusScope {
    id: root

    // The PersonalDataPermitModel.
    required property var model
    // The window's bottom safe-area inset.
    property real bottomInset: 0

    focus: true
    Keys.onEscapePressed: event => event.accepted = true
    Keys.onBackPressed: event => event.accepted = true

    Rectangle {
        objectName: "privacyConsentBarrier"
        anchors.fill: parent
        color: Theme.colors.scrim
        Accessible.ignored: true

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }
    }

    ShadowedRect {
        id: panel

        objectName: "privacy-consent-panel"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: sheet.height
        color: Theme.colors.surface
        radius: 32
        shadows: [Theme.shadows.dialogShadow]

        // Square bottom corners: only the top ones are rounded.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 32
            color: Theme.colors.surface
        }

        BottomHalfSheet {
            id: sheet

            width: panel.width
            minHeight: root.height / 2
            maxHeight: root.height

            Flickable {
                id: body

                implicitHeight: content.implicitHeight
                contentWidth: width
                contentHeight: content.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                C.ScrollBar.vertical: C.ScrollBar {}

                Column {
                    id: content

                    x: Theme.spacings.space24
                    width: body.width - 2 * Theme.spacings.space24
                    topPadding: Theme.spacings.space32
                    bottomPadding: Theme.spacings.space16
                    spacing: Theme.spacings.space16

                    AppText {
                        width: parent.width
                        text: qsTrId("privacyConsent.title")
                        textStyle: Theme.textStyles.sectionTitle
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }

                    Repeater {
                        model: 4

                        Row {
                            id: point

                            required property int index

                            width: content.width
                            spacing: Theme.spacings.space8

                            AppText {
                                text: "•"
                                color: Theme.colors.textSecondary
                                Accessible.ignored: true
                            }
                            AppText {
                                width: point.width - 20
                                text: qsTrId("privacyConsent.summary." + point.index)
                                color: Theme.colors.textSecondary
                                wrapMode: Text.Wrap
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }

                    AppText {
                        objectName: "privacyPolicyLink"
                        text: qsTrId("privacyConsent.readPolicy")
                        color: Theme.colors.accent
                        font.underline: true
                        Accessible.role: Accessible.Link
                        Accessible.name: text
                        Accessible.onPressAction: root.model.openPublishedPolicy()

                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.model.openPublishedPolicy()
                        }
                    }
                }
            }

            Column {
                id: footer

                topPadding: Theme.spacings.space12
                bottomPadding: Theme.spacings.space24 + root.bottomInset
                spacing: Theme.spacings.space8

                AppButton {
                    objectName: "privacyDecline"
                    x: Theme.spacings.space24
                    width: footer.width - 2 * Theme.spacings.space24
                    variant: "text"
                    text: qsTrId("privacyConsent.decline")
                    Accessible.name: text
                    onClicked: root.model.declineFromView()
                }

                AppButton {
                    objectName: "privacyAgree"
                    x: Theme.spacings.space24
                    width: footer.width - 2 * Theme.spacings.space24
                    variant: "filled"
                    text: qsTrId("privacyConsent.agree")
                    Accessible.name: text
                    onClicked: root.model.agreeFromView()
                }
            }
        }
    }
}
