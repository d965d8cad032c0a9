import QtQuick
import Plimo.Theme
import Plimo.Ui

// The frame a page plugs into until its own view exists.
Item {
    id: root

    property string variant: "devices"
    property string title
    property string body

    DesktopAdaptiveContentWidth {
        anchors.fill: parent
        anchors.margins: Theme.spacings.space24
        contentKey: "placeholder-content"

        EmptyStatePanel {
            anchors.fill: parent
            variant: root.variant
            title: root.title
            body: root.body
        }
    }
}
