/*
 * Keeps the page stack in step with navigation: go, push and pop each copy the old top, change the
 * stack, tell every observer in the order added, and only then emit locationChanged.
 */
#include "shell/pages/router.h"

#include "common/process/process_service.h"
#include "shell/pages/routes.h"

Router::Router(std::vector<NavigatorObserver*> observers, const QString& initialLocation,
               QObject* parent)
    : QObject(parent), observers_(std::move(observers)), pageStack_(this) {
    // The first page is announced with no previous, only to observers passed here, not to ones
    // added later.
    pageStack_.push(matchRoute(initialLocation));
    notify(NavigationKind::push, std::nullopt);
}

Router& Router::instance() {
    return ProcessService<Router>::current();
}

void Router::addObserver(NavigatorObserver* observer) {
    observers_.push_back(observer);
}

void Router::go(const QString& location) {
    // A copy, since the stack change below can drop the page top() refers to.
    const RouteMatch previous = top();
    pageStack_.replaceAll(matchRoute(location));
    notify(NavigationKind::replace, previous);
    emit locationChanged();
}

void Router::push(const QString& location) {
    const RouteMatch previous = top();
    pageStack_.push(matchRoute(location));
    notify(NavigationKind::push, previous);
    emit locationChanged();
}

void Router::pop() {
    // Popping the last page does nothing: no notification, no signal.
    if (!canPop()) {
        return;
    }
    const RouteMatch previous = top();
    pageStack_.pop();
    notify(NavigationKind::pop, previous);
    emit locationChanged();
}

QString Router::transferDetailLocation(const QString& transferId, int category) const {
    const auto id = DesktopRoutes::parseSignedDecimal(transferId);
    // Text that does not parse as a signed decimal falls back to home.
    if (!id) {
        return DesktopRoutes::home();
    }
    return DesktopRoutes::transferDetailLocation(
        *id, static_cast<core2app::TransferContentCategory>(category));
}

void Router::notify(NavigationKind kind, const std::optional<RouteMatch>& previous) {
    for (NavigatorObserver* observer : observers_) {
        observer->onNavigation(kind, top(), previous);
    }
}
