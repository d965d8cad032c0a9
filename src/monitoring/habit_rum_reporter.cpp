/*
 * Turns user actions into named telemetry logs. Each reporting method builds a field object and
 * passes it to the sink's reportLog. The static helpers map raw inputs (routes, source labels,
 * platform enums, counts) onto the fixed names and buckets those logs use. Only nearbyEmpty keeps
 * state, so that an empty peer list is reported once per session id when the sink has one.
 */
#include "monitoring/habit_rum_reporter.h"

#include <QStringList>

#include "bridge/proto_enum.h"
#include "core2app/entity/device.pb.h"
#include "monitoring/rum_ids.h"

using ombrel::toStd;

void HabitRumReporter::tabView(const QString& tab) {
    // An empty tab name sends nothing.
    if (tab.isEmpty()) {
        return;
    }
    RumFields fields = RumFields::object();
    fields["tab"] = toStd(tab);
    sink_.reportLog(QStringLiteral("tab_view"), std::move(fields));
}

// Checks run in order, so a path containing "/transfer/detail" maps to detail before any later
// test. "/send" and "/me" must end the path, while "/receive" may appear anywhere. A path matching
// none, such as "/settings", maps to home.
QString HabitRumReporter::tabFromPath(const QString& path) {
    if (path.contains(QStringLiteral("/transfer/detail"))) {
        return QStringLiteral("detail");
    }
    if (path.endsWith(QStringLiteral("/send"))) {
        return QStringLiteral("send");
    }
    if (path.contains(QStringLiteral("/receive"))) {
        return QStringLiteral("receive");
    }
    if (path.endsWith(QStringLiteral("/me"))) {
        return QStringLiteral("me");
    }
    return QStringLiteral("home");
}

void HabitRumReporter::receiveDecision(const QString& act, const QString& source,
                                       qint64 transferId) {
    RumFields fields = RumFields::object();
    fields["act"] = toStd(act);
    fields["source"] = toStd(source);
    fields["side"] = "recv";
    fields["transfer_key"] = toStd(rumTransferKey(transferId));
    sink_.reportLog(QStringLiteral("receive_decision"), std::move(fields));
}

// Buckets a count for grouping: 0 or a negative count gives "0", 5 gives "4-8" and 12 gives "9+".
QString HabitRumReporter::listBucket(int count) {
    if (count <= 0) {
        return QStringLiteral("0");
    }
    if (count == 1) {
        return QStringLiteral("1");
    }
    if (count <= 3) {
        return QStringLiteral("2-3");
    }
    if (count <= 8) {
        return QStringLiteral("4-8");
    }
    return QStringLiteral("9+");
}

void HabitRumReporter::peerSelect(const QString& action, int listCount,
                                  const std::optional<QString>& peerPlatform) {
    RumFields fields = RumFields::object();
    fields["action"] = toStd(action);
    if (peerPlatform) {
        fields["peer_platform"] = toStd(*peerPlatform);
    }
    // Both the exact count and its bucket are sent.
    fields["list_count"] = listCount;
    fields["list_bucket"] = toStd(listBucket(listCount));
    sink_.reportLog(QStringLiteral("peer_select"), std::move(fields));
}

// Reports an empty list once per session id. The first call in session A sends and stores A, a
// second call in A returns, and a call in B sends again. With no session id, every call sends.
void HabitRumReporter::nearbyEmpty() {
    const auto session = sink_.sessionId();
    if (session && lastEmptyListSession_ && *lastEmptyListSession_ == session) {
        return;
    }
    lastEmptyListSession_ = session;
    peerSelect(QStringLiteral("empty_list"), 0);
}

// Maps the several labels of one source, localized or English, onto a single name; an unknown
// source passes through unchanged.
QString HabitRumReporter::normalizeComposeSource(const QString& source) {
    static const QStringList files = {QStringLiteral("文件"), QStringLiteral("files"),
                                      QStringLiteral("manual_batch"), QStringLiteral("manual")};
    static const QStringList folder = {QStringLiteral("目录"), QStringLiteral("folder")};
    static const QStringList drop = {QStringLiteral("拖拽"), QStringLiteral("drop")};
    static const QStringList clipboard = {QStringLiteral("剪贴板"), QStringLiteral("clipboard")};
    static const QStringList share = {QStringLiteral("system_share_cold_start"),
                                      QStringLiteral("system_share_runtime"),
                                      QStringLiteral("share")};
    if (files.contains(source)) {
        return QStringLiteral("files");
    }
    if (folder.contains(source)) {
        return QStringLiteral("folder");
    }
    if (drop.contains(source)) {
        return QStringLiteral("drop");
    }
    if (clipboard.contains(source)) {
        return QStringLiteral("clipboard");
    }
    if (share.contains(source)) {
        return QStringLiteral("share");
    }
    return source;
}

void HabitRumReporter::composeResult(const QString& result, const QString& source,
                                     int requestedCount, int addedCount, int mediaCount,
                                     int fileCount, int folderCount, std::optional<int> chars) {
    RumFields fields = RumFields::object();
    fields["source"] = toStd(normalizeComposeSource(source));
    fields["result"] = toStd(result);
    fields["requested_count"] = requestedCount;
    fields["added_count"] = addedCount;
    fields["media_count"] = mediaCount;
    fields["file_count"] = fileCount;
    fields["folder_count"] = folderCount;
    // chars is sent only when given.
    if (chars) {
        fields["chars"] = *chars;
    }
    sink_.reportLog(QStringLiteral("compose_result"), std::move(fields));
}

QString HabitRumReporter::platformName(std::optional<core2app_entity::DevicePlatform> platform) {
    if (!platform) {
        return QStringLiteral("unknown");
    }
    // Unlisted enum values fall to unknown, like a missing platform.
    switch (readEnum(*platform)) {
        case core2app_entity::PLATFORM_ANDROID:
            return QStringLiteral("android");
        case core2app_entity::PLATFORM_IOS:
            return QStringLiteral("ios");
        case core2app_entity::PLATFORM_MACOS:
            return QStringLiteral("macos");
        case core2app_entity::PLATFORM_WINDOWS:
            return QStringLiteral("windows");
        case core2app_entity::PLATFORM_LINUX:
            return QStringLiteral("linux");
        case core2app_entity::PLATFORM_WEB:
            return QStringLiteral("web");
        default:
            return QStringLiteral("unknown");
    }
}

// Collects each kind present. Exactly one kind is returned as is, several give mixed, and none
// gives unknown. Two files and one media item give [media, file], so mixed.
QString HabitRumReporter::inferPayload(int fileCount, bool hasText, int mediaCount,
                                       int folderCount) {
    QStringList kinds;
    if (hasText) {
        kinds << QStringLiteral("text");
    }
    if (folderCount > 0) {
        kinds << QStringLiteral("folder");
    }
    if (mediaCount > 0) {
        kinds << QStringLiteral("media");
    }
    if (fileCount > 0) {
        kinds << QStringLiteral("file");
    }
    if (kinds.isEmpty()) {
        return QStringLiteral("unknown");
    }
    return kinds.size() == 1 ? kinds.first() : QStringLiteral("mixed");
}

void HabitRumReporter::contentOpen(const QString& act, PreviewEntryKind kind, bool livePhoto) {
    static const char* const names[] = {"image", "video", "file", "directory"};
    RumFields fields = RumFields::object();
    fields["act"] = toStd(act);
    // The kind's integer value indexes names, so it must stay within 0 to 3 and follow this order.
    fields["kind"] = names[static_cast<int>(kind)];
    fields["live"] = livePhoto;
    sink_.reportLog(QStringLiteral("content_open"), std::move(fields));
}
