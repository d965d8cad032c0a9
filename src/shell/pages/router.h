#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <vector>

#include "shell/pages/navigator_observer.h"
#include "shell/pages/route_match.h"
#include "shell/pages/router_page_stack.h"

// The route table's navigator: a stack of matched pages inside the one shell route.
// go() replaces the stack (the sidebar), push() stacks a page above (the detail page), pop()
// returns to the page below. Observers are told of each change; views show `pageStack`.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString matchedLocation READ matchedLocation NOTIFY locationChanged)
    Q_PROPERTY(QString routeName READ routeName NOTIFY locationChanged)
    Q_PROPERTY(QVariantMap params READ params NOTIFY locationChanged)
    Q_PROPERTY(int depth READ depth NOTIFY locationChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY locationChanged)
    Q_PROPERTY(RouterPageStack* pageStack READ pageStack CONSTANT)
public:
    static QString startLocation() { return QStringLiteral("/home"); }

    // The observers are not owned and must outlive the router; the first page is announced as
    // a push.
    explicit Router(std::vector<NavigatorObserver*> observers = {},
                    const QString& initialLocation = startLocation(), QObject* parent = nullptr);

    // The application's route table (see ProcessService).
    static Router& instance();

    QString location() const { return top().location; }
    QString matchedLocation() const { return top().matchedLocation; }
    QString routeName() const { return top().name; }
    QVariantMap params() const { return top().params; }
    int depth() const { return pageStack_.rowCount(); }
    bool canPop() const { return depth() > 1; }
    const RouteMatch& top() const { return pageStack_.top(); }
    const std::vector<RouteMatch>& stack() const { return pageStack_.pages(); }
    RouterPageStack* pageStack() { return &pageStack_; }

    void addObserver(NavigatorObserver* observer);

    Q_INVOKABLE void go(const QString& location);
    Q_INVOKABLE void push(const QString& location);
    Q_INVOKABLE void pop();
    // The detail location of a transfer id given as its decimal text; home for malformed text.
    Q_INVOKABLE QString transferDetailLocation(const QString& transferId, int category = 0) const;

signals:
    void locationChanged();

private:
    void notify(NavigationKind kind, const std::optional<RouteMatch>& previous);

    std::vector<NavigatorObserver*> observers_;
    RouterPageStack pageStack_;
};
