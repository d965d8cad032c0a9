#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

// One display as the centring rule sees it.
struct ScreenArea {
    QRect full;                    // position and full size
    std::optional<QRect> visible;  // the area free of system bars; none when not given
};

// Where the window's top-left corner goes: centred in the visible area of the first display whose
// rectangle (visible position, full size) contains the pointer, else of the primary display.
// None when there is no display.
std::optional<QPoint> centredWindowPosition(const std::vector<ScreenArea>& screens,
                                            int primaryIndex, QPoint pointer, QSize windowSize);

// Whether a window at `frame` shows on none of the displays (its display went away).
bool isOffAllScreens(const std::vector<ScreenArea>& screens, QRect frame);
