pragma ComponentBehavior: Bound

import QtQuick
import Plimo.Theme
import Plimo.Ui
import Plimo.Records
import Plimo.Shell
import Plimo.Settings
import Plimo.Detail
import Plimo.Send
import Plimo.Prompts

// The whole application: the page background, the desktop frame with the routed pages, and
// above them the toast and dialog layers. The window title follows the language.
Item {
    id: app

    required property Router router
    required property DesktopWindowStyleCoordinator windowStyle
    required property ThemePreferenceModel themePreference
    // What the settings page talks to (DesktopMeServices).
    required property var meServices
    // The application's ClipboardReceiveLayerController.
    required property var clipboardLayer
    required property SendPageContext sendPage
    // The application's DetailPageServices, for the transfer detail page.
    required property var detailServices
    required property RecordPageContext recordPages
    // The application's DesktopIncomingPromptController.
    required property var prompts
    // The application's TransferActivityModel (sendActive, receiveActive) for the sidebar marks
    // and the shell's toasts.
    required property var activity

    anchors.fill: parent

    Binding {
        target: Theme
        property: "preference"
        value: app.themePreference ? app.themePreference.preference : 0
    }

    Binding {
        target: app.Window.window
        when: app.Window.window !== null
        property: "title"
        value: qsTrId("app.title")
    }

    Rectangle {
        objectName: "pageBackground"
        anchors.fill: parent
        color: Theme.colors.pageBackground
    }

    ToastLayer {
        anchors.fill: parent
        sidebarWidth: app.windowStyle ? app.windowStyle.sidebarWidth : 180

        DesktopShell {
            objectName: "desktopShell"
            anchors.fill: parent
            router: app.router
            windowStyle: app.windowStyle
            activity: app.activity
            // Route name -> page component; routes without one show the placeholder.
            pages: ({
                "me": mePage,
                "transfer-detail": transferDetailPage,
                "home": transferPage,
                "send": sendRecordsPage,
                "receive": receiveRecordsPage
            })
        }

        // The incoming-transfer prompts, over every page.
        DesktopIncomingPromptLayer {
            objectName: "incomingPrompts"
            anchors.fill: parent
            windowStyle: app.windowStyle
            controller: app.prompts
        }

        // A text another device sent, over every page and under the toasts.
        ClipboardReceiveDialogLayer {
            objectName: "clipboardReceiveLayer"
            anchors.fill: parent
            controller: app.clipboardLayer
        }
    }

    Component {
        id: mePage

        DesktopMePage {
            themePreference: app.themePreference
            services: app.meServices
        }
    }

    Component {
        id: transferDetailPage

        TransferDetailPage {
            router: app.router
            services: app.detailServices
        }
    }

    DialogLayer {
        anchors.fill: parent
    }

    Component {
        id: sendRecordsPage

        DesktopSendRecordsPage {
            router: app.router
            context: app.recordPages
        }
    }

    Component {
        id: receiveRecordsPage

        DesktopReceiveRecordsPage {
            router: app.router
            context: app.recordPages
        }
    }

    Component {
        id: transferPage

        TransferPage {
            context: app.sendPage
        }
    }
}
