import QtQuick

// The band toasts sit in: from the sidebar's edge + 20 to 20 from the right, 20 from the
// bottom; the toast is centred in it and follows the sidebar live.
Item {
    id: root

    property real sidebarWidth: 180
    default property alias content: band.data
    readonly property real bandWidth: band.width

    Item {
        id: band

        objectName: "toastBand"
        x: root.sidebarWidth + 20
        width: Math.max(0, root.width - root.sidebarWidth - 40)
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        height: childrenRect.height
    }
}
