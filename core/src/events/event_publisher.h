// Builds the core's events and hands their bytes to the event port.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core2app/event.pb.h"

namespace plimo::events {

inline constexpr const char* kDatabaseReplaced = "local-state.database";
inline constexpr const char* kIdentityReplaced = "local-state.identity";

class EventPublisher {
public:
    using Sink = std::function<void(const std::string& bytes)>;

    explicit EventPublisher(Sink sink) : sink_(std::move(sink)) {}

    void connectedDeviceChanged();
    void deviceInfoChanged(const std::string& deviceId);
    void newReceivedRecord(uint64_t transferId);
    // With `progress` the event is a live-progress update.
    void sentRecordChanged(uint64_t transferId,
                           const core2app_entity::TransferringContext* progress = nullptr);
    void receivedRecordChanged(uint64_t transferId,
                               const core2app_entity::TransferringContext* progress = nullptr);
    void clipboardTextReceived(const std::string& deviceId, const std::string& deviceName,
                               const std::string& text, int64_t timestampMs);
    // The start replaced damaged local state: a WARN logMessage event, posted whether or not
    // the application asked for the log lines, whose caller names what was replaced
    // (kDatabaseReplaced, kIdentityReplaced) and whose message is the name(s) the damaged
    // file(s) were kept under.
    void localStateReplaced(const char* what, const std::string& keptAs, int64_t timestampMs);
    void logMessage(core2app::LogLevel level, const std::string& message, int64_t timestampMs,
                    const std::string& caller);

private:
    void publish(core2app::Event& event);

    Sink sink_;
    std::atomic<uint64_t> nextId_{1};
};

}  // namespace plimo::events
