#import "main_window.h"

#import <AppKit/AppKit.h>

#include <QQuickWindow>

namespace MainWindow {

void awake(QQuickWindow& window) {
    auto* view = reinterpret_cast<NSView*>(window.winId());
    NSWindow* nativeWindow = view.window;
    if (nativeWindow == nil) {
        return;
    }
    const NSRect frame = nativeWindow.frame;
    nativeWindow.titlebarAppearsTransparent = YES;
    nativeWindow.titleVisibility = NSWindowTitleHidden;
    nativeWindow.styleMask |= NSWindowStyleMaskFullSizeContentView;
    [nativeWindow setFrame:frame display:YES];
}

}  // namespace MainWindow
