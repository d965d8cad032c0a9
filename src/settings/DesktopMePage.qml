import QtQuick
import QtQuick.Controls as C
import Plimo.Theme
import Plimo.Ui
import Plimo.Settings
import Plimo.Shell

// The settings page ("Me"): this computer's profile, the appearance, the received-files
// location, the FAQ, the privacy policy and the official channels. Its state lives in the
// controller, made afresh on every visit.
// Not a bound component file: each tile's trailing control is made by the tile's loader, so
// its component reads this file's ids as an unbound one.
Item {
    id: root

    property routeMatch route
    // The root view's.
    property ThemePreferenceModel themePreference: null
    // The root view's.
    property MePageContext context: null
    readonly property alias logic: logic

    objectName: "page-me"

    DesktopMePageController {
        id: logic

        view: root
        context: root.context
        themePreference: root.themePreference
    }

    Flickable {
        id: scroller

        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 2 * Theme.spacings.space24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar {}

        // A click beside the name field ends the editing.
        MouseArea {
            width: scroller.width
            height: Math.max(scroller.height, scroller.contentHeight)
            onPressed: mouse => {
                if (logic.editingName)
                    profile.leaveField()
                mouse.accepted = false
            }
        }

        Column {
            id: content

            objectName: "me-content"
            x: Math.round((scroller.width - width) / 2)
            y: Theme.spacings.space24
            width: Math.min(860, scroller.width - 2 * Theme.spacings.space24)
            spacing: Theme.spacings.space12

            MeProfileCard {
                id: profile

                width: parent.width
                logic: logic
            }

            MeSectionHeader {
                icon: "sun"
                title: qsTrId("me.preferencesTitle")
            }

            Rectangle {
                width: parent.width
                height: preferences.height
                color: Theme.surfaces.card
                radius: Theme.radii.radius12
                border.width: 1
                border.color: Theme.surfaces.outline

                Column {
                    id: preferences

                    width: parent.width

                    MeActionTile {
                        width: parent.width
                        icon: "sun"
                        title: qsTrId("me.appearance")
                        subtitle: qsTrId("me.appearanceDescription")
                        trailingWidth: 152
                        trailingAlignRight: true
                        // Made by the tile's loader outside this file's context; Qt 6.4's qmllint
                        // resolves outer ids only in bound components.
                        trailing: Component {
                            MeAppearanceSelector {
                                options: root.logic.appearanceOptions // qmllint disable unqualified
                                onChosen: preference => root.logic.chooseAppearance(preference)
                            }
                        }
                    }
                }
            }

            MeSectionHeader {
                icon: "layout-grid"
                title: qsTrId("me.menuTitle")
            }

            Rectangle {
                width: parent.width
                height: features.height
                color: Theme.surfaces.card
                radius: Theme.radii.radius12
                border.width: 1
                border.color: Theme.surfaces.outline

                Column {
                    id: features

                    width: parent.width

                    MeActionTile {
                        objectName: "downloadPathRow"
                        width: parent.width
                        icon: "folder"
                        title: qsTrId("desktopMe.downloadPathTitle")
                        subtitle: logic.downloadSubtitle
                        subtitleIsError: logic.downloadSubtitleIsError
                        subtitleTooltip: logic.downloadSubtitleTooltip
                        subtitleActionEnabled: logic.canOpenFolder
                        onSubtitleTapped: logic.openFolder()
                        trailingWidth: 88
                        // Made by the tile's loader outside this file's context; Qt 6.4's qmllint
                        // resolves outer ids only in bound components.
                        trailing: Component {
                            AppButton {
                                id: change

                                objectName: "changeDownloadPath"
                                variant: "outlined"
                                implicitHeight: 32
                                implicitWidth: Math.max(64, contentItem.implicitWidth + 24)
                                leftPadding: 12
                                rightPadding: 12
                                enabled: root.logic.changeEnabled // qmllint disable unqualified
                                opacity: enabled || root.logic.savingPath ? 1 : 0.5 // qmllint disable unqualified
                                text: qsTrId("desktopMe.change")
                                Accessible.name: text
                                onClicked: root.logic.pickDirectory() // qmllint disable unqualified

                                BusyRing {
                                    anchors.centerIn: parent
                                    visible: root.logic.savingPath // qmllint disable unqualified
                                    size: 14
                                }
                                Binding {
                                    target: change.contentItem
                                    property: "visible"
                                    value: !root.logic.savingPath // qmllint disable unqualified
                                }
                            }
                        }
                    }

                    MeActionTile {
                        objectName: "faqRow"
                        width: parent.width
                        dividerAbove: true
                        icon: "circle-help"
                        title: qsTrId("me.faq")
                        subtitle: qsTrId("desktopMe.faqSubtitle")
                        actionEnabled: true
                        onTapped: faq.show(logic.faqItems)
                    }

                    MeActionTile {
                        objectName: "privacyRow"
                        width: parent.width
                        dividerAbove: true
                        icon: "file-text"
                        title: qsTrId("me.privacyPolicy")
                        subtitle: qsTrId("me.privacyPolicySubtitle")
                        actionEnabled: true
                        onTapped: logic.openPrivacyPolicy()
                    }
                }
            }

            MeSectionHeader {
                icon: "megaphone"
                title: qsTrId("me.channelTitle")
            }

            Rectangle {
                width: parent.width
                height: channels.height
                color: Theme.surfaces.card
                radius: Theme.radii.radius12
                border.width: 1
                border.color: Theme.surfaces.outline

                Column {
                    id: channels

                    width: parent.width

                    MeActionTile {
                        objectName: "xiaohongshuRow"
                        width: parent.width
                        brandIcon: ":/qt/qml/Plimo/Settings/assets/social_icons/xiaohongshu.svg"
                        title: qsTrId("me.followXhs")
                        subtitle: qsTrId("me.followXhsSubtitle")
                        actionEnabled: true
                        onTapped: logic.openXiaohongshu()
                    }

                    MeActionTile {
                        objectName: "douyinRow"
                        width: parent.width
                        dividerAbove: true
                        brandIcon: ":/qt/qml/Plimo/Settings/assets/social_icons/douyin.svg"
                        title: qsTrId("me.followDouyin")
                        subtitle: qsTrId("me.followDouyinSubtitle")
                        actionEnabled: true
                        onTapped: logic.openDouyin()
                    }
                }
            }
        }
    }

    MeFaqDialog {
        id: faq
    }
}
