#include "bridge/receive_port.h"

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {

// Open ports by native id. Core threads look a port up here under the lock,
// so a port cannot go away while a post is being queued to it.
struct PortRegistry {
    std::mutex mutex;
    std::unordered_map<int64_t, ReceivePort*> ports;
};

PortRegistry& registry() {
    static PortRegistry instance;
    return instance;
}

std::atomic<int64_t> nextPortId{1};

// One posted message on its way to the port's thread.
class PortMessageEvent : public QEvent {
public:
    explicit PortMessageEvent(int64_t message) : QEvent(type()), message(message) {}
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    const int64_t message;
};

}  // namespace

ReceivePort::ReceivePort(Handler handler, QObject* parent)
    : QObject(parent), nativeId_(nextPortId.fetch_add(1)), handler_(std::move(handler)) {
    std::lock_guard lock(registry().mutex);
    registry().ports.emplace(nativeId_, this);
}

ReceivePort::~ReceivePort() {
    std::lock_guard lock(registry().mutex);
    registry().ports.erase(nativeId_);
}

void ReceivePort::close(Handler drain) {
    {
        std::lock_guard lock(registry().mutex);
        registry().ports.erase(nativeId_);
    }
    open_ = false;
    handler_ = std::move(drain);
    // No post can reach the port any more: hand what is queued to `drain` now,
    // while its owner can still give the blocks back.
    QCoreApplication::sendPostedEvents(this, PortMessageEvent::type());
}

PlimoPortApi* ReceivePort::portApi() {
    static PlimoPortApi api{PLIMO_PORT_API_VERSION, nullptr, &ReceivePort::post};
    return &api;
}

bool ReceivePort::post(void* /*context*/, int64_t port, int64_t message) {
    std::lock_guard lock(registry().mutex);
    const auto found = registry().ports.find(port);
    if (found == registry().ports.end()) {
        return false;
    }
    // Queued events to one receiver are delivered in the order they were posted.
    QCoreApplication::postEvent(found->second, new PortMessageEvent(message));
    return true;
}

bool ReceivePort::event(QEvent* event) {
    if (event->type() == PortMessageEvent::type()) {
        deliver(static_cast<PortMessageEvent*>(event)->message);
        return true;
    }
    return QObject::event(event);
}

void ReceivePort::deliver(int64_t message) {
    if (handler_) {
        handler_(message);
    }
}
