#pragma once

#include <QString>
#include <QVariantMap>

// One matched page of the route table.
struct RouteMatch {
    // "home", "send", "receive", "me", "transfer-detail".
    QString name;
    // The location as navigated to after redirects, with its query.
    QString location;
    // The path of the location without its query (what the shell shows as its location).
    QString matchedLocation;
    // "focusTransferId" (only when valid) and "transferId" as their decimal text (QString),
    // "category" (int).
    QVariantMap params;

    bool operator==(const RouteMatch&) const = default;

    // {name, location, matchedLocation, params} for views.
    QVariantMap toVariantMap() const;
};

// The route table: "/" redirects to "/home"; a location that matches no route lands on "/home".
RouteMatch matchRoute(const QString& location);
