/*
 * Builds each application event as a core2app::Event with one payload set. publish stamps the
 * event with an "ev-" id and the fire-and-forget type, serialises it, and hands the bytes to
 * sink_. The methods share no state apart from nextId_ and sink_. localStateReplaced does not
 * build its own payload and goes out as a log message instead.
 */
#include "events/event_publisher.h"

namespace plimo::events {

void EventPublisher::publish(core2app::Event& event) {
    // fetch_add gives each call its own number, so ids such as "ev-5" are not repeated by this
    // publisher.
    event.set_eventid("ev-" + std::to_string(nextId_.fetch_add(1)));
    event.set_eventtype(core2app::EVENT_TYPE_FIREANDFORGET);
    sink_(event.SerializeAsString());
}

void EventPublisher::connectedDeviceChanged() {
    core2app::Event event;
    // The payload is empty; setting it is enough to mark which event this is.
    event.mutable_connecteddevicechanged();
    publish(event);
}

void EventPublisher::deviceInfoChanged(const std::string& deviceId) {
    core2app::Event event;
    event.mutable_deviceinfochanged()->set_deviceid(deviceId);
    publish(event);
}

void EventPublisher::newReceivedRecord(uint64_t transferId) {
    core2app::Event event;
    event.mutable_newreceivedrecord()->set_transferid(transferId);
    publish(event);
}

void EventPublisher::sentRecordChanged(uint64_t transferId,
                                       const core2app_entity::TransferringContext* progress) {
    core2app::Event event;
    auto* payload = event.mutable_sentrecordchanged();
    payload->set_transferid(transferId);
    // Progress is optional; a null pointer sends only the transfer id.
    if (progress) {
        *payload->mutable_runtimeprogress() = *progress;
    }
    publish(event);
}

void EventPublisher::receivedRecordChanged(uint64_t transferId,
                                           const core2app_entity::TransferringContext* progress) {
    core2app::Event event;
    auto* payload = event.mutable_receivedrecordchanged();
    payload->set_transferid(transferId);
    if (progress) {
        *payload->mutable_runtimeprogress() = *progress;
    }
    publish(event);
}

void EventPublisher::clipboardTextReceived(const std::string& deviceId,
                                           const std::string& deviceName, const std::string& text,
                                           int64_t timestampMs) {
    core2app::Event event;
    auto* payload = event.mutable_clipboardtextreceived();
    payload->set_sourcedeviceid(deviceId);
    payload->set_sourcedevicename(deviceName);
    payload->set_text(text);
    payload->set_timestampms(timestampMs);
    publish(event);
}

void EventPublisher::logMessage(core2app::LogLevel level, const std::string& message,
                                int64_t timestampMs, const std::string& caller) {
    core2app::Event event;
    auto* payload = event.mutable_logmessage();
    payload->set_level(level);
    payload->set_message(message);
    // The timestamp is taken from the caller, not from the clock here.
    payload->set_timestamp(timestampMs);
    payload->set_caller(caller);
    publish(event);
}

void EventPublisher::localStateReplaced(const char* what, const std::string& keptAs,
                                        int64_t timestampMs) {
    // Goes out as a WARN log event with what as the caller and keptAs as the message; nothing is
    // written to the log file here.
    logMessage(core2app::LOG_LEVEL_WARN, keptAs, timestampMs, what);
}

}  // namespace plimo::events
