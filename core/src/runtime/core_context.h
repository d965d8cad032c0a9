// Everything a request or a network report works on. Lives on the core's
// worker thread: only that thread touches it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "events/core_log.h"
#include "events/event_publisher.h"
#include "events/progress_tracker.h"
#include "runtime/network.h"
#include "store/device_store.h"
#include "store/record_store.h"
#include "store/saved_transfers.h"
#include "store/settings_store.h"
#include "store/sqlite_db.h"

namespace plimo::runtime {

struct CoreContext {
    CoreContext(store::Database& database, events::EventPublisher& publisher,
                events::CoreLog& coreLog, events::ProgressTracker::Clock clock)
        : db(database),
          settings(database),
          devices(database),
          records(database),
          saved(database),
          events(publisher),
          log(coreLog),
          progress(std::move(clock)) {}

    store::Database& db;
    store::SettingsStore settings;
    store::DeviceStore devices;
    store::RecordStore records;
    store::SavedTransferStore saved;
    events::EventPublisher& events;
    events::CoreLog& log;
    events::ProgressTracker progress;
    Network* network = nullptr;
    // Runs a task on the worker thread after `delayMs` (dropped at shutdown);
    // unset where there is no worker.
    std::function<void(int64_t delayMs, std::function<void()> task)> later;
    bool reclaiming = false;  // a turn of giving free pages back is queued
    bool logToEmpty = false;  // pages were given back; the log still holds them

    net::LocalIdentity identity;
    std::optional<net::PeerNetwork::Listening> listening;
    std::string listenError;  // why StartNetwork could not listen
    std::string deviceName;
    int32_t platform = 0;
    std::string downloadPath;
    std::string previewDir;
};

}  // namespace plimo::runtime
