/*
 * Maps a location string to a RouteMatch. matchExisting recognises the five routes by their
 * decoded path and takes their parameters from the path or the query; matchRoute applies the "/"
 * redirect and sends anything unmatched to home.
 */
#include "shell/pages/route_match.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

#include "shell/pages/routes.h"

namespace {

RouteMatch simple(const QString& name, const QString& path, const QString& location) {
    RouteMatch match;
    match.name = name;
    match.location = location;
    match.matchedLocation = path;
    return match;
}

std::optional<RouteMatch> matchExisting(const QString& location) {
    const QUrl url(location, QUrl::StrictMode);
    // A location with a scheme or a host, or one QUrl rejects in strict mode, is no route.
    if (!url.isValid() || !url.scheme().isEmpty() || !url.host().isEmpty()) {
        return std::nullopt;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    const QUrlQuery query(url);

    if (path == QLatin1String("/home")) {
        return simple(QStringLiteral("home"), path, location);
    }
    if (path == QLatin1String("/send")) {
        return simple(QStringLiteral("send"), path, location);
    }
    if (path == QLatin1String("/me")) {
        return simple(QStringLiteral("me"), path, location);
    }
    if (path == QLatin1String("/receive")) {
        RouteMatch match = simple(QStringLiteral("receive"), path, location);
        // A missing or unparsable focusTransferId only leaves the param out; the page still
        // matches, and the value is stored as QString::number of the parsed number.
        const auto focus = DesktopRoutes::parseSignedDecimal(
            query.queryItemValue(QStringLiteral("focusTransferId"), QUrl::FullyDecoded));
        if (focus) {
            match.params.insert(QStringLiteral("focusTransferId"), QString::number(*focus));
        }
        return match;
    }
    constexpr QLatin1StringView detailPrefix("/transfer/detail/");
    if (path.startsWith(detailPrefix)) {
        const QString idText = path.mid(detailPrefix.size());
        const auto id = DesktopRoutes::parseSignedDecimal(idText);
        // Unlike the receive query, a bad id in the detail path rejects the whole location, which
        // matchRoute then sends home.
        if (!id) {
            return std::nullopt;
        }
        RouteMatch match = simple(QStringLiteral("transfer-detail"), path, location);
        match.params.insert(QStringLiteral("transferId"), QString::number(*id));
        match.params.insert(
            QStringLiteral("category"),
            static_cast<int>(DesktopRoutes::categoryFromQueryValue(
                query.queryItemValue(QStringLiteral("category"), QUrl::FullyDecoded))));
        return match;
    }
    return std::nullopt;
}

}  // namespace

RouteMatch matchRoute(const QString& location) {
    const QString redirected = location == QLatin1String("/") ? DesktopRoutes::home() : location;
    if (auto match = matchExisting(redirected)) {
        return *match;
    }
    // Dereferenced unchecked: this relies on the home location matching one of the routes above.
    return *matchExisting(DesktopRoutes::home());
}
