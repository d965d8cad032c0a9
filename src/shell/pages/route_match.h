#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

// One matched page of the route table; views see it as `routeMatch`.
struct RouteMatch {
    Q_GADGET
    QML_VALUE_TYPE(routeMatch)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString location MEMBER location)
    Q_PROPERTY(QString matchedLocation MEMBER matchedLocation)
    Q_PROPERTY(QVariantMap params MEMBER params)

public:
    // "home", "send", "receive", "me", "transfer-detail".
    QString name;
    // The location as navigated to after redirects, with its query.
    QString location;
    // The path of the location without its query (what the shell shows as its location).
    QString matchedLocation;
    // "focusTransferId" (only when valid) and "transferId" as their decimal text (QString),
    // "category" (int).
    QVariantMap params;

    // The parameter `key` as text; empty when absent.
    Q_INVOKABLE QString param(const QString& key) const { return params.value(key).toString(); }

    bool operator==(const RouteMatch&) const = default;
};

// The route table: "/" redirects to "/home"; a location that matches no route lands on "/home".
RouteMatch matchRoute(const QString& location);
