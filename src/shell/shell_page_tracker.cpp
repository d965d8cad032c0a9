/*
 * Maps route paths to telemetry tab names and reports a tab when the tracked location changes.
 * attach seeds the location from the router before registering as its observer, so later
 * navigations pass through the same setLocation check in onNavigation.
 */
#include "shell/shell_page_tracker.h"

#include "shell/pages/router.h"

QString tabFromPath(const QString& path) {
    // The checks run in order, so a path matching several of them, such as one containing both
    // "/transfer/detail" and "/receive", gives the first match.
    if (path.contains(u"/transfer/detail")) {
        return QStringLiteral("detail");
    }
    if (path.endsWith(u"/send")) {
        return QStringLiteral("send");
    }
    if (path.contains(u"/receive")) {
        return QStringLiteral("receive");
    }
    if (path.endsWith(u"/me")) {
        return QStringLiteral("me");
    }
    return QStringLiteral("home");
}

ShellPageTracker::ShellPageTracker(TabViewReporter reporter) : reporter_(std::move(reporter)) {}

void ShellPageTracker::attach(Router& router) {
    setLocation(router.matchedLocation());
    router.addObserver(this);
}

void ShellPageTracker::setLocation(const QString& location) {
    // reported_ lets the first call report even when the location equals the initial empty
    // location_; after that, repeating the same location reports nothing.
    if (reported_ && location == location_) {
        return;
    }
    location_ = location;
    reported_ = true;
    const QString tab = tabFromPath(location_);
    if (reporter_ && !tab.isEmpty()) {
        reporter_(tab);
    }
}

void ShellPageTracker::onNavigation(NavigationKind, const RouteMatch& route,
                                    const std::optional<RouteMatch>&) {
    setLocation(route.matchedLocation);
}
