pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Detail

// The category tabs with their counts; scrolls sideways when wider than the page.
Item {
    id: root

    property DetailTabsModel tabs: null

    signal selected(int category)

    objectName: "transfer-detail-tabs"
    implicitHeight: 44

    Flickable {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacings.space16
        anchors.rightMargin: Theme.spacings.space16
        contentWidth: tabRow.width
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: tabRow

            height: parent.height

            Repeater {
                model: root.tabs

                Item {
                    id: tab

                    required property int category
                    required property string labelKey
                    required property int count
                    required property bool selected
                    readonly property string label: qsTrId(tab.labelKey)

                    objectName: "transfer-detail-tab-" + tab.category
                    width: tabContent.width + 2 * Theme.spacings.space12
                    height: tabRow.height
                    activeFocusOnTab: true

                    Accessible.role: Accessible.Button
                    Accessible.name: tab.label + " " + tab.count
                    Accessible.selected: tab.selected
                    Accessible.onPressAction: root.selected(tab.category)
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                                || event.key === Qt.Key_Space) {
                            root.selected(tab.category)
                            event.accepted = true
                        }
                    }

                    // Inside the tab: the row clips at its edges.
                    FocusRing {
                        shown: tab.activeFocus
                        offset: -2
                    }

                    Row {
                        id: tabContent

                        anchors.centerIn: parent
                        spacing: Theme.spacings.space4

                        AppText {
                            text: tab.label
                            textStyle: tab.selected ? Theme.textStyles.bodyEmphasized
                                                      : Theme.textStyles.body
                            color: tab.selected ? Theme.colors.textPrimary
                                                  : Theme.colors.textSecondary
                        }

                        AppText {
                            text: String(tab.count)
                            textStyle: Theme.textStyles.caption
                            color: tab.selected ? Theme.colors.accent : Theme.colors.textTertiary
                            anchors.baseline: parent.children[0].baseline
                        }
                    }

                    Rectangle {
                        anchors.bottom: parent.bottom
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: tabContent.width
                        height: 2
                        radius: 1
                        visible: tab.selected
                        color: Theme.colors.accent
                    }

                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 4
                        anchors.bottomMargin: 4
                        radius: Theme.radii.radius8
                        color: Theme.colors.hoverOverlay
                        visible: tabHover.hovered || tab.activeFocus
                    }

                    HoverHandler {
                        id: tabHover

                        cursorShape: Qt.PointingHandCursor
                    }

                    TapHandler {
                        onTapped: root.selected(tab.category)
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.colors.border
    }
}
