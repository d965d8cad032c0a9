/*
 * Mirrors the router's stack into the telemetry page observer as RouteInfo entries in shown_,
 * bottom first, each with a fresh identity. attach replays the existing stack as pushes before
 * registering, so shown_ follows the router from then on.
 */
#include "shell/pages/router_page_observer.h"

#include "shell/pages/router.h"

RouterPageObserver::RouterPageObserver(ombrel::PageNavigatorObserver& pages) : pages_(pages) {}

void RouterPageObserver::attach(Router& router) {
    for (const RouteMatch& page : router.stack()) {
        onNavigation(NavigationKind::push, page, std::nullopt);
    }
    router.addObserver(this);
}

ombrel::RouteInfo RouterPageObserver::routeInfo(const RouteMatch& route, quintptr identity) {
    ombrel::RouteInfo info;
    info.identity = identity;
    // An empty route name leaves info.name at its default.
    if (!route.name.isEmpty()) {
        info.name = route.name;
    }
    return info;
}

ombrel::RouteInfo RouterPageObserver::nextPage(const RouteMatch& route) {
    // Pre-increment, so identities start at 1 and none is reused.
    return routeInfo(route, ++lastIdentity_);
}

void RouterPageObserver::onNavigation(NavigationKind kind, const RouteMatch& route,
                                      const std::optional<RouteMatch>&) {
    switch (kind) {
        case NavigationKind::push: {
            const ombrel::RouteInfo page = nextPage(route);
            const std::optional<ombrel::RouteInfo> below =
                shown_.empty() ? std::nullopt : std::optional(shown_.back());
            shown_.push_back(page);
            pages_.didPush(page, below ? &*below : nullptr);
            break;
        }
        case NavigationKind::replace: {
            // go() leaves only the new page: the pages under the old top go first.
            while (shown_.size() > 1) {
                const ombrel::RouteInfo removed = shown_.front();
                shown_.erase(shown_.begin());
                pages_.didRemove(removed, &shown_.back());
            }
            const ombrel::RouteInfo page = nextPage(route);
            const std::optional<ombrel::RouteInfo> old =
                shown_.empty() ? std::nullopt : std::optional(shown_.back());
            shown_.assign(1, page);
            pages_.didReplace(&page, old ? &*old : nullptr);
            break;
        }
        case NavigationKind::pop: {
            // A pop with nothing shown is ignored rather than reported.
            if (shown_.empty()) {
                return;
            }
            const ombrel::RouteInfo popped = shown_.back();
            shown_.pop_back();
            pages_.didPop(popped, shown_.empty() ? nullptr : &shown_.back());
            break;
        }
    }
}
