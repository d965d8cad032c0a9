pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Send
import Plimo.Shell

// The send page: compose a selection (files, folders, pasted text), pick a nearby device and
// send. What it decides lives in TransferPageController; the selection is the page context's and
// outlives the page, the device list is the page's own.
Item {
    id: page

    // The matched route handed over by the page host.
    property routeMatch route
    // The application's SendPageContext; without it the page does nothing.
    property SendPageContext context: null
    // The page's own, made by `context`.
    readonly property TransferPageController ownController: context ? context.controller(page)
                                                                    : null
    // Replaced in tests and screenshots; the page's own otherwise.
    property TransferPageController controller: ownController
    // The context's selection, which outlives the page; none without a context. Replaced in
    // benches.
    property TransferSelectionController selection: context?.selection ?? null

    objectName: "page-home"
    clip: true

    // The page's own device list; none without a core.
    readonly property DeviceListModel deviceModel: context?.deviceList(page) ?? null

    Binding {
        target: page.ownController
        property: "selection"
        value: page.selection
    }
    Binding {
        target: page.ownController
        property: "devices"
        value: page.deviceModel
    }
    Binding {
        target: page.ownController
        property: "window"
        value: page.Window.window
    }

    Component.onCompleted: {
        if (!context)
            console.warn("the send page was made without its context")
    }
    Component.onDestruction: {
        if (deviceModel)
            deviceModel.close()
    }

    // Whether a paste key pressed with `item` focused is the page's: nothing holds the focus,
    // or the page or what holds it does. A dialog or popup with the focus keeps it.
    function pasteIsMine(item) {
        if (item === null || item === page.Window.contentItem)
            return true
        for (let up = item; up !== null; up = up.parent) {
            if (up === page)
                return true
        }
        for (let up = page.parent; up !== null; up = up.parent) {
            if (up === item)
                return true
        }
        return false
    }

    // Paste into the selection, unless a text field takes it first. Ctrl is Command on macOS.
    Shortcut {
        sequence: "Ctrl+V"
        enabled: page.controller !== null && page.visible
                 && page.pasteIsMine(page.Window.activeFocusItem)
        autoRepeat: true
        onActivated: page.controller.paste()
    }

    function openMenu(entries, scenePosition, onChosen) {
        menuLoader.pending = onChosen
        menuLoader.entries = entries
        menuLoader.position = scenePosition
        if (menuLoader.status === Loader.Null)
            menuLoader.source = "AnchoredContextMenu.qml"
        else
            menuLoader.show()
    }

    Loader {
        id: menuLoader

        property var pending: null
        property var entries: []
        property point position

        function show() {
            item.entries = entries
            item.openAt(page.Window.window ? page.Window.window.contentItem : page,
                        position.x, position.y)
        }

        onLoaded: show()

        Connections {
            target: menuLoader.item
            ignoreUnknownSignals: true

            function onChosen(value) {
                const handler = menuLoader.pending
                menuLoader.pending = null
                if (handler)
                    handler(value)
            }
        }
    }

    Flickable {
        id: scroll

        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 2 * Theme.spacings.space24
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content

            objectName: "desktop-transfer-content"
            x: (scroll.width - width) / 2
            y: Theme.spacings.space24
            width: AdaptiveContentWidth.resolve(Math.min(860, scroll.width - 2 * Theme.spacings.space24))
            spacing: 0

            TransferUploadPanel {
                id: panel

                objectName: "transferUploadPanel"
                width: parent.width
                height: implicitHeight
                fileItems: page.selection?.listItems ?? []
                mediaItems: page.selection?.mediaItems ?? []
                viewTop: scroll.contentY - content.y - y
                viewBottom: viewTop + scroll.height
                hasClipboardText: page.selection?.hasClipboardText ?? false
                clipboardText: page.selection?.clipboardText ?? ""
                mediaExpanded: page.selection?.mediaExpanded ?? false
                interactive: !page.selection
                             || (!page.selection.isProcessingSelection && !page.selection.isSending)
                isProcessing: page.selection?.isProcessingSelection ?? false
                processingItemCount: page.selection?.processingItemCount ?? 0
                isProcessingDirectory: page.selection?.isProcessingDirectory ?? false
                onPickFiles: page.controller.pickFiles()
                onPickDirectory: page.controller.pickDirectory()
                onPaste: page.controller.paste()
                onClearSelection: page.controller.clearSelection()
                onExpandMedia: page.controller.expandMedia()
                onDropPaths: paths => page.controller.dropPaths(paths)
                onRevealPath: path => page.controller.reveal(path)
                scroller: scroll
                onItemSecondaryTapped: (path, position) => page.openMenu(
                    [{label: qsTrId("common.delete"), icon: "trash-2", value: "remove"}],
                    position, value => { if (value === "remove") page.controller.removeItem(path) })
                onClipboardTextSecondaryTapped: position => page.openMenu(
                    [{label: qsTrId("common.remove"), icon: "trash-2", value: "remove"}],
                    position, value => { if (value === "remove") page.controller.removeClipboardText() })
            }

            Item { width: 1; height: Theme.spacings.space24 }

            Item {
                objectName: "nearbyDevicesHeader"
                width: parent.width
                height: 44

                AppIcon {
                    id: devicesIcon

                    anchors.verticalCenter: parent.verticalCenter
                    name: "monitor-smartphone"
                    size: 20
                    color: Theme.colors.textSecondary
                }

                AppText {
                    anchors.left: devicesIcon.right
                    anchors.leftMargin: Theme.spacings.space8
                    anchors.right: refreshButton.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTrId("desktopTransfer.nearbyDevices")
                    textStyle: Theme.textStyles.sectionTitle
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }

                IconButton {
                    id: refreshButton

                    objectName: "refreshDevicesButton"
                    anchors.right: parent.right
                    anchors.rightMargin: -Theme.spacings.space8
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "refresh-cw"
                    label: qsTrId("home.refreshDeviceList")
                    enabled: page.controller !== null && !page.controller.refreshing
                    opacity: 1
                    iconRotation: turn.angle
                    onClicked: page.controller.refresh()

                    QtObject {
                        id: turn

                        property real angle: 0
                    }

                    NumberAnimation {
                        id: spin

                        target: turn
                        property: "angle"
                        from: 0
                        to: 360
                        duration: 900
                        loops: Animation.Infinite
                        running: page.controller !== null && page.controller.refreshing
                        onRunningChanged: if (!running) turn.angle = 0
                    }
                }
            }

            Item { width: 1; height: Theme.spacings.space12 }

            TransferNearbyDevicesCard {
                objectName: "nearbyDevicesCard"
                width: parent.width
                height: implicitHeight
                devices: page.controller ? page.controller.devices : null
                hasSelectedResources: page.selection?.hasSelectedResources ?? false
                selectedDeviceId: page.selection?.selectedDeviceId ?? ""
                sendEnabled: page.controller ? page.controller.sendEnabled : false
                blockingText: page.controller ? page.controller.blockingText : ""
                sendLabel: page.controller ? page.controller.sendLabel : ""
                isSending: page.selection?.isSending ?? false
                onDeviceTapped: deviceId => page.controller.tapDevice(deviceId)
                onDeviceSecondaryTapped: (deviceId, position) => {
                    page.openMenu([{label: qsTrId("desktopTransfer.deleteDevice"),
                                    icon: "trash-2", value: "remove-offline-device"}],
                                  position, value => {
                                      if (value === "remove-offline-device")
                                          page.controller.deleteDevice(deviceId)
                                  })
                }
                onSendRequested: page.controller.send()
            }
        }
    }
}
