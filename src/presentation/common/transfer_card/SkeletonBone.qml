pragma ComponentBehavior: Bound
import QtQuick
import Plimo.Theme

// A grey block of a placeholder, blended towards the pulse colour by `pulse` (0..1).
Rectangle {
    property real pulse: 0
    property real boneRadius: -1

    implicitHeight: 12
    radius: boneRadius >= 0 ? boneRadius : height / 2
    color: Qt.rgba(Theme.colors.skeletonBase.r + (Theme.colors.skeletonHighlight.r - Theme.colors.skeletonBase.r) * pulse,
                   Theme.colors.skeletonBase.g + (Theme.colors.skeletonHighlight.g - Theme.colors.skeletonBase.g) * pulse,
                   Theme.colors.skeletonBase.b + (Theme.colors.skeletonHighlight.b - Theme.colors.skeletonBase.b) * pulse,
                   Theme.colors.skeletonBase.a + (Theme.colors.skeletonHighlight.a - Theme.colors.skeletonBase.a) * pulse)
}
