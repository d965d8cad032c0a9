/*
 * Turns build-time link settings into URLs. Each is parsed into a function-local static the first
 * time it is asked for.
 */
#include "configs/official_channels.h"

#include "configs/official_channels_build.h"

QUrl OfficialChannels::parseSecure(const QString& text) {
    // Strict mode rejects malformed text, and trimming first lets whitespace around the setting
    // pass.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty()) {
        return {};
    }
    return url;
}

const QUrl& OfficialChannels::douyin() {
    static const QUrl url = parseSecure(QStringLiteral(PLIMO_CHANNEL_DOUYIN));
    return url;
}

const QUrl& OfficialChannels::xiaohongshu() {
    static const QUrl url = parseSecure(QStringLiteral(PLIMO_CHANNEL_XIAOHONGSHU));
    return url;
}

const QUrl& OfficialChannels::privacyPolicy() {
    static const QUrl url = parseSecure(QStringLiteral(PLIMO_PRIVACY_POLICY_URL));
    return url;
}
