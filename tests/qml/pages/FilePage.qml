import QtQuick
import Plimo.Shell

// A page the host makes from its file: it shows what it was given.
Item {
    property routeMatch route
    property string given: ""

    objectName: "file-page-" + route.name
}
