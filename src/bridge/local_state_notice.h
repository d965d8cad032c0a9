#pragma once

#include <QString>

#include <optional>

#include "bridge/proto_fwd.h"

// What the core replaced at start because it was damaged, as it tells the application: a
// warning log-message event whose caller names the kind and whose message is the name the
// damaged file was kept under.
struct LocalStateNotice {
    // The core's database or this device's identity; or the application's own state file.
    enum class Kind { database, identity, appState };
    Kind kind = Kind::database;
    QString keptAs;

    bool operator==(const LocalStateNotice&) const = default;
};

// The notice a log message carries; none for every other log message.
std::optional<LocalStateNotice> localStateNoticeOf(const core2app::Event_FAF_LogMessage& message);
