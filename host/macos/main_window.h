#pragma once

class QQuickWindow;

// The main window's native side: keeps the frame the window was created with while the
// application's view is installed, hides the title bar (window buttons stay visible) and lets
// the content reach under it.
namespace MainWindow {

void awake(QQuickWindow& window);

}  // namespace MainWindow
