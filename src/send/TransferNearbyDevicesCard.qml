pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Send

// The nearby devices as rows (two to a line when they fit), the empty state without any, and
// under them the send button while something is chosen. Every action goes to the page.
Item {
    id: root

    // The device list's model (roles deviceId, name, online, platformIcon), in list order.
    property var devices: null
    property bool hasSelectedResources: false
    property string selectedDeviceId
    property bool sendEnabled: false
    property string blockingText
    property string sendLabel
    property bool isSending: false
    signal deviceTapped(string deviceId)
    // Offline rows only.
    signal deviceSecondaryTapped(string deviceId, point scenePosition)
    signal sendRequested

    readonly property real rowWidth: SendViewRules.nearbyRowWidth(width)
    readonly property bool hasDevices: rows.count > 0
    readonly property bool showsSend: hasSelectedResources && hasDevices
    readonly property url sendButtonUrl: Qt.resolvedUrl("SendButton.qml")
    // The send button's file, loading in the background; kept until the engine has its types.
    property Component preloaded: null

    objectName: "transfer-nearby-devices-card-shell"
    implicitHeight: column.implicitHeight

    Connections {
        id: firstFrame

        target: root.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            root.preloaded = Qt.createComponent(root.sendButtonUrl, Component.Asynchronous, root)
        }
    }

    Column {
        id: column

        width: root.width

        Flow {
            objectName: "deviceRows"
            width: parent.width
            spacing: Theme.spacings.space12
            visible: root.hasDevices

            Repeater {
                id: rows

                model: root.devices

                NearbyDeviceRow {
                    id: row

                    required property int index
                    required deviceId
                    required name
                    required online
                    required platformIcon

                    objectName: "deviceRow-" + index
                    width: root.rowWidth
                    selected: deviceId === root.selectedDeviceId
                    onTapped: root.deviceTapped(row.deviceId)
                    onSecondaryTapped: position => root.deviceSecondaryTapped(row.deviceId, position)
                }
            }
        }

        EmptyStatePanel {
            objectName: "devicesEmptyState"
            width: parent.width
            height: implicitHeight
            topPadding: Theme.spacings.space24
            bottomPadding: Theme.spacings.space24
            visible: !root.hasDevices
            variant: "devices"
            title: qsTrId("home.emptyTitle")
            body: qsTrId("home.emptyMessage")
        }

        Item {
            width: 1
            height: Theme.spacings.space12
            visible: root.showsSend
        }

        // Loads when it is first shown: the first screen has nothing to send. Its file loads in
        // the background once the first frame is out. Made, it stays.
        Loader {
            id: sendButton

            width: parent.width
            visible: root.showsSend
            active: false
            source: root.sendButtonUrl
            onLoaded: {
                const button = item
                button.objectName = "sendButton"
                button.enabled = Qt.binding(() => root.sendEnabled)
                button.label = Qt.binding(() => root.sendLabel)
                button.isSending = Qt.binding(() => root.isSending)
                button.clicked.connect(() => root.sendRequested())
            }

            Binding {
                target: sendButton
                property: "active"
                when: root.showsSend
                value: true
                restoreMode: Binding.RestoreNone
            }
        }

        Item {
            width: 1
            height: Theme.spacings.space8
            visible: blocking.visible
        }

        AppText {
            id: blocking

            objectName: "blockingText"
            width: parent.width
            visible: root.showsSend && root.blockingText.length > 0
            text: root.blockingText
            textStyle: Theme.textStyles.captionEmphasized
            color: Theme.colors.danger
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
