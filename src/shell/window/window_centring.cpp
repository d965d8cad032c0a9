/*
 * Pure geometry for placing the window: picks a display by the pointer's position, falling back to
 * the primary one, centres a window size in that display's visible area, and tells whether a frame
 * lies outside every display.
 */
#include "shell/window/window_centring.h"

namespace {

QRect visibleArea(const ScreenArea& screen) {
    // Without a visible rectangle, the full size is placed at 0,0 rather than at the screen's own
    // origin.
    const QPoint position = screen.visible ? screen.visible->topLeft() : QPoint(0, 0);
    const QSize size = screen.visible ? screen.visible->size() : screen.full.size();
    return QRect(position, size);
}

}  // namespace

std::optional<QPoint> centredWindowPosition(const std::vector<ScreenArea>& screens,
                                            int primaryIndex, QPoint pointer, QSize windowSize) {
    if (screens.empty()) {
        return std::nullopt;
    }
    const ScreenArea* chosen = nullptr;
    for (const ScreenArea& screen : screens) {
        // The hit test uses the visible area's top-left corner with the full size, as the header
        // describes.
        if (QRect(visibleArea(screen).topLeft(), screen.full.size()).contains(pointer)) {
            chosen = &screen;
            break;
        }
    }
    if (chosen == nullptr) {
        const bool validPrimary =
            primaryIndex >= 0 && primaryIndex < static_cast<int>(screens.size());
        // An out-of-range primary index falls back to the first screen.
        chosen = &screens[validPrimary ? static_cast<size_t>(primaryIndex) : 0];
    }
    const QRect area = visibleArea(*chosen);
    // Example: a visible area at (0,25) of 1920×1055 and a 900×700 window give (510,202) by
    // integer halving; a window larger than the area gets a negative offset.
    return QPoint(area.x() + (area.width() - windowSize.width()) / 2,
                  area.y() + (area.height() - windowSize.height()) / 2);
}

bool isOffAllScreens(const std::vector<ScreenArea>& screens, QRect frame) {
    for (const ScreenArea& screen : screens) {
        // Any overlap, even one pixel, counts as showing; an empty screen list gives true.
        if (screen.full.intersects(frame)) {
            return false;
        }
    }
    return true;
}
