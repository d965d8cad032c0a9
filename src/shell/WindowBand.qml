import QtQuick

// The band across the top of the window: drag to move the window, double-click to maximise or
// restore. It holds no controls.
Item {
    id: root

    DragHandler {
        target: null
        grabPermissions: PointerHandler.CanTakeOverFromAnything
        onActiveChanged: if (active && root.Window.window) root.Window.window.startSystemMove()
    }

    TapHandler {
        onDoubleTapped: {
            const window = root.Window.window
            if (!window)
                return
            if (window.visibility === Window.Maximized)
                window.showNormal()
            else
                window.showMaximized()
        }
    }
}
