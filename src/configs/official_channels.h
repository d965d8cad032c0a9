#pragma once

#include <QUrl>

// The web links of the settings page and the consent sheet. Each is a build setting
// (PLIMO_CHANNEL_DOUYIN, PLIMO_CHANNEL_XIAOHONGSHU, PLIMO_PRIVACY_POLICY_URL), parsed once on
// first use. A setting that is not a secure web address reads as an empty URL, which no opener
// accepts.
class OfficialChannels {
public:
    static const QUrl& douyin();
    static const QUrl& xiaohongshu();
    static const QUrl& privacyPolicy();

    // `text` as a URL when it is an https address with a host; empty otherwise.
    static QUrl parseSecure(const QString& text);
};
