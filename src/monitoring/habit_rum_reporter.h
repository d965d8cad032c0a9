/*
 * Declares the habit reporter. Instance methods send one log each to the sink held by reference,
 * which must outlive the reporter, and static helpers do the name mapping and bucketing.
 */
#pragma once

#include <QString>

#include <optional>

#include "bridge/proto_fwd.h"
#include "media/preview/preview_data.h"
#include "monitoring/rum_event_sink.h"

// User-habit events, reported to the sink a reporter is given.
class HabitRumReporter {
public:
    explicit HabitRumReporter(RumEventSink& sink) : sink_(sink) {}

    void tabView(const QString& tab);
    void receiveDecision(const QString& act, const QString& source, qint64 transferId);
    void peerSelect(const QString& action, int listCount,
                    const std::optional<QString>& peerPlatform = std::nullopt);
    void nearbyEmpty();
    void composeResult(const QString& result, const QString& source, int requestedCount = 0,
                       int addedCount = 0, int mediaCount = 0, int fileCount = 0,
                       int folderCount = 0, std::optional<int> chars = std::nullopt);
    void contentOpen(const QString& act, PreviewEntryKind kind, bool livePhoto = false);

    static QString tabFromPath(const QString& path);
    static QString normalizeComposeSource(const QString& source);
    static QString platformName(std::optional<core2app_entity::DevicePlatform> platform);
    static QString inferPayload(int fileCount, bool hasText, int mediaCount, int folderCount = 0);
    static QString listBucket(int count);

private:
    RumEventSink& sink_;
    // The outer value is set once an empty list has been reported; the inner value is that
    // report's session id, which can itself be none.
    std::optional<std::optional<QString>> lastEmptyListSession_;
};
