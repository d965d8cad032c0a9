pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme

// A grey block of a placeholder; the card that holds it passes its pulsing colour.
Rectangle {
    property real boneRadius: -1

    implicitHeight: 12
    radius: boneRadius >= 0 ? boneRadius : height / 2
    color: Theme.colors.skeletonBase
}
