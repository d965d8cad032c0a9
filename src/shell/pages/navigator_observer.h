#pragma once

#include <optional>

#include "shell/pages/route_match.h"

enum class NavigationKind { push, replace, pop };

// Told of every page change of the router (the telemetry page observer is one).
class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    // `route` is the page now on top; `previous` the one it covers, replaces or was popped from.
    virtual void onNavigation(NavigationKind kind, const RouteMatch& route,
                              const std::optional<RouteMatch>& previous) = 0;
};
