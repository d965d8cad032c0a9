pragma ComponentBehavior: Bound

import QtQuick
import Plimo.Shell
import Plimo.Theme
import Plimo.Ui

// The desktop frame: window band, resizable sidebar with the four entries and their activity
// marks, and the routed page to the right of the sidebar under the band.
Item {
    id: shell

    property Router router: null
    property DesktopWindowStyleCoordinator windowStyle: null
    // The transfer activity state (sendActive, receiveActive) once it exists.
    property var activity: null
    property alias pages: pageHost.pages
    property alias pageProperties: pageHost.pageProperties
    property alias madePages: pageHost.madePages

    readonly property string location: router ? router.matchedLocation : ""
    readonly property real sidebarWidth: windowStyle ? windowStyle.sidebarWidth : 180
    readonly property real bandHeight: windowStyle ? windowStyle.bandHeight : 42
    readonly property real contentTop: windowStyle ? windowStyle.contentTop : 42

    function handleSidebarDrag(dx) {
        if (windowStyle)
            windowStyle.dragSidebar(dx)
    }

    // One toast per completed or failed transfer, on the toast layer's controller.
    DesktopShellActivityToasts {
        activity: shell.activity
        toasts: ToastController
    }

    // The sidebar and the band's left part share the chrome colour.
    Rectangle {
        id: sidebar

        objectName: "sidebar"
        width: shell.sidebarWidth
        height: shell.height
        color: Theme.surfaces.chromeBackground

        Column {
            id: entries

            objectName: "sidebarEntries"
            y: shell.bandHeight + 10
            width: parent.width
            Accessible.role: Accessible.PageTabList

            // The entry `step` rows from `index`, kept within the list.
            function focusEntry(index: int, step: int) {
                const next = entryRepeater.itemAt(Math.max(0, Math.min(entryRepeater.count - 1,
                                                                       index + step)))
                if (next)
                    next.forceActiveFocus(Qt.TabFocusReason)
            }

            Repeater {
                id: entryRepeater

                model: ListModel {
                    ListElement { key: "nav.transfer"; path: "/home"; glyph: "arrow-left-right"; dot: "" }
                    ListElement { key: "nav.sent"; path: "/send"; glyph: "send"; dot: "send" }
                    ListElement { key: "nav.received"; path: "/receive"; glyph: "download"; dot: "receive" }
                    ListElement { key: "nav.me"; path: "/me"; glyph: "user"; dot: "" }
                }

                SidebarEntry {
                    required property int index
                    required property string key
                    required property string path
                    required property string glyph
                    required property string dot

                    objectName: "navEntry:" + path
                    width: sidebar.width
                    label: qsTrId(key)
                    icon: glyph
                    active: shell.location === path
                    dotName: dot === "send" ? qsTrId("records.sending")
                                            : dot === "receive" ? qsTrId("records.receive.transferring")
                                                                : ""
                    showDot: shell.activity !== null
                             && ((dot === "send" && shell.activity.sendActive === true)
                                 || (dot === "receive" && shell.activity.receiveActive === true))
                    onClicked: if (shell.router) shell.router.go(path)
                    Keys.onUpPressed: entries.focusEntry(index, -1)
                    Keys.onDownPressed: entries.focusEntry(index, 1)
                }
            }
        }
    }

    WindowBand {
        objectName: "windowBand"
        width: shell.width
        height: shell.bandHeight
    }

    RoutedPageHost {
        id: pageHost

        objectName: "pageHost"
        x: shell.sidebarWidth
        y: shell.contentTop
        width: shell.width - shell.sidebarWidth
        height: shell.height - shell.contentTop
        router: shell.router
    }

    // The shadow along the sidebar's edge; it takes no input.
    Rectangle {
        x: shell.sidebarWidth
        width: 6
        height: shell.height
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.surfaces.sidebarEdgeShadow }
            GradientStop { position: 1; color: "transparent" }
        }
    }

    SidebarResizeHandle {
        objectName: "sidebarResizeHandle"
        x: shell.sidebarWidth - width / 2
        height: shell.height
        onDragged: dx => shell.handleSidebarDrag(dx)
    }
}
