#pragma once

#include <vector>

#include "ombrel_rum/page_navigator_observer.h"
#include "shell/pages/navigator_observer.h"

class Router;

// Tells the telemetry page observer of every page the router shows: a push for a stacked page, a
// replace for go() (after removing the pages below), a pop for pop(). Each page shown gets its
// own identity, so a page that comes back by a pop is the same page as before.
class RouterPageObserver : public NavigatorObserver {
public:
    explicit RouterPageObserver(ombrel::PageNavigatorObserver& pages);

    // Announces the router's current pages as pushes, then follows its navigations. `router`
    // must outlive this observer or never navigate again.
    void attach(Router& router);

    void onNavigation(NavigationKind kind, const RouteMatch& route,
                      const std::optional<RouteMatch>& previous) override;

    // The route as the page observer reads it: its route name ("home", "transfer-detail").
    static ombrel::RouteInfo routeInfo(const RouteMatch& route, quintptr identity);

private:
    ombrel::RouteInfo nextPage(const RouteMatch& route);

    ombrel::PageNavigatorObserver& pages_;
    // The router's stack as announced, bottom first.
    std::vector<ombrel::RouteInfo> shown_;
    quintptr lastIdentity_ = 0;
};
