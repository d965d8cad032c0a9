/*
 * Derives the report service endpoints from a base URL, which comes either from the build settings
 * for a region or from the caller.
 */
#include "ombrel_rum/rum_config.h"

#include "ombrel_rum/rum_build_settings.h"

namespace ombrel {

QString regionBaseUrl(RumRegion region) {
    switch (region) {
        case RumRegion::china:
            return QStringLiteral(PLIMO_RUM_BASE_URL_VALUE);
    }
    return {};
}

QString buildReportId() {
    return QStringLiteral(PLIMO_RUM_REPORT_ID_VALUE);
}

QString methodName(Method method) {
    return method == Method::GET ? QStringLiteral("GET") : QStringLiteral("POST");
}

Config::Config(RumRegion region, QString version)
    : Config(regionBaseUrl(region), buildReportId(), std::move(version)) {}

// The endpoint initializers read baseUrl, which works only because Config declares baseUrl before
// them; a base "B" gives "B/collect", "B/collect/pv" and so on.
Config::Config(QString base, QString reportId, QString version_)
    : id(std::move(reportId)),
      version(std::move(version_)),
      baseUrl(std::move(base)),
      url(baseUrl + QStringLiteral("/collect")),
      whiteListUrl(baseUrl + QStringLiteral("/collect/whitelist")),
      pvUrl(baseUrl + QStringLiteral("/collect/pv")),
      eventUrl(baseUrl + QStringLiteral("/collect/events")),
      performanceUrl(baseUrl + QStringLiteral("/speed/performance")) {}

}  // namespace ombrel
