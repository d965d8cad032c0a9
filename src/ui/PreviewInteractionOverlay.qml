import QtQuick
import Plimo.Theme

// The hover and press tint of tappable preview tiles and file rows.
Rectangle {
    property bool hovered: false
    property bool pressed: false

    color: Theme.scheme.onSurface
    opacity: pressed ? 0.06 : hovered ? 0.035 : 0
}
