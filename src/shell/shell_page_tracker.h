#pragma once

#include <QString>

#include <functional>

#include "shell/pages/navigator_observer.h"

class Router;

// The telemetry tab of a route path: "detail", "send", "receive", "me", else "home".
QString tabFromPath(const QString& path);

// Reports which page the user looks at ("tab_view") to the reporter it is handed: once for the
// first location and again whenever the location changes.
class ShellPageTracker : public NavigatorObserver {
public:
    using TabViewReporter = std::function<void(const QString& tab)>;

    explicit ShellPageTracker(TabViewReporter reporter);

    // Reports the router's location, then follows its navigations. `router` must outlive the
    // tracker or never navigate again.
    void attach(Router& router);

    QString location() const { return location_; }
    void setLocation(const QString& location);

    void onNavigation(NavigationKind kind, const RouteMatch& route,
                      const std::optional<RouteMatch>& previous) override;

private:
    TabViewReporter reporter_;
    QString location_;
    bool reported_ = false;
};
