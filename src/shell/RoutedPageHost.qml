pragma ComponentBehavior: Bound

import QtQuick
import Plimo.Shell

// Shows the router's page stack, one page per row: only the top one is visible, the pages below
// it stay alive but hidden; no transitions. A plain item stack: the first screen needs no
// controls module.
Item {
    id: root

    property Router router: null
    // Route name -> Component, or the URL of the page's file: such a page's types load in the
    // background after the window's first frame, or when it is first shown if that comes
    // earlier. Routes without one show the placeholder.
    property var pages: ({})
    // Route name -> the properties a page gets besides its route.
    property var pageProperties: ({})
    // Route name -> a page made ahead with its properties, shown in place of a new one the first
    // time that route is: it then belongs to the host as the pages it makes.
    property var madePages: ({})
    readonly property int depth: router ? router.depth : 0
    // The page on top.
    property Item currentItem: null
    // A page that had the keyboard focus was covered: the page on top takes it.
    property bool focusIntoTop: false

    // The components made from the pages' files, by route name; and those loading in the
    // background, kept until the engine has their types.
    property var loadedPages: ({})
    property var preloadedPages: []
    property Component placeholder: null

    function componentOf(name: string): Component {
        const page = root.pages[name]
        if (!page) {
            // Its file loads when a route first needs it: the first screen's does not.
            if (!root.placeholder)
                root.placeholder = Qt.createComponent("PlaceholderPage.qml",
                                                      Component.PreferSynchronous, root)
            return root.placeholder
        }
        if (page instanceof Component)
            return page
        // Waits for a background load of the same file that is still running.
        if (!root.loadedPages[name])
            root.loadedPages[name] = Qt.createComponent(page, Component.PreferSynchronous, root)
        return root.loadedPages[name]
    }

    // The types of the pages given by URL load on the engine's loader thread once the first
    // frame is out; a page shown earlier waits for its own.
    Connections {
        id: firstFrame

        target: root.Window.window
        function onFrameSwapped() {
            firstFrame.enabled = false
            for (const name in root.pages) {
                const page = root.pages[name]
                if (page && !(page instanceof Component) && !root.loadedPages[name])
                    root.preloadedPages.push(Qt.createComponent(page, Component.Asynchronous, root))
            }
        }
    }

    Repeater {
        model: root.router ? root.router.pageStack : null

        delegate: Item {
            id: slot

            required property routeMatch route
            required property bool isTop
            property Item page: null
            // The control of this page that had the keyboard focus when another page covered
            // it: it has the focus again when this page is back on top.
            property Item focusWhenCovered: null

            function holds(item: Item): bool {
                for (let each = item; each; each = each.parent) {
                    if (each === slot)
                        return true
                }
                return false
            }

            // Gives the focus to this page's first Tab stop.
            function focusFirst() {
                const first = slot.nextItemInFocusChain(true)
                if (first && slot.holds(first))
                    first.forceActiveFocus(Qt.TabFocusReason)
            }

            width: root.width
            height: root.height
            visible: isTop
            onIsTopChanged: {
                if (!isTop) {
                    const current = slot.Window.activeFocusItem
                    slot.focusWhenCovered = slot.holds(current) ? current : null
                    // The page that covers this one takes the focus this page had.
                    if (slot.focusWhenCovered)
                        root.focusIntoTop = true
                    return
                }
                root.currentItem = page
                const back = slot.focusWhenCovered
                slot.focusWhenCovered = null
                if (back)
                    back.forceActiveFocus(Qt.TabFocusReason)
            }

            // A page the host makes belongs to it (so it is found among the host's children),
            // one made ahead to its maker; either is drawn in its slot and goes with its row.
            Component.onCompleted: {
                const made = root.madePages[route.name]
                if (made) {
                    delete root.madePages[route.name]
                    made.route = route
                    page = made
                } else {
                    const component = root.componentOf(route.name)
                    page = component.createObject(root, Object.assign({route: route},
                                                                      root.pageProperties[route.name]))
                }
                if (!page) {
                    console.warn("page", route.name, "could not be created")
                    return
                }
                page.parent = slot
                page.anchors.fill = slot
                if (isTop) {
                    root.currentItem = page
                    // After the covered page has said whether it had the focus.
                    Qt.callLater(() => {
                        if (root.focusIntoTop && slot.isTop) {
                            root.focusIntoTop = false
                            slot.focusFirst()
                        }
                    })
                }
            }
            Component.onDestruction: if (page) page.destroy()
        }
    }
}
