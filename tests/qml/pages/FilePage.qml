import QtQuick
import Plimo.Shell

// A page the host makes from its file: it shows what it was given.
Item {
    property routeMatch route
    property string given: ""

    objectName: "file-page-" + route.name

    // A control to take the keyboard focus.
    Item {
        objectName: "stop"
        width: 10
        height: 10
        activeFocusOnTab: true
    }
}
