/*
 * Owns at most one discovery controller at a time. Start builds it through the factory and relays
 * each of its events to the reporter, then to the log, then to this object's own signal. Stop
 * detaches the controller, cuts the relay and awaits its disposal. A controller is never deleted
 * directly but always through deleteLater, which defers its deletion to the event loop.
 */
#include "shared/network/network_discovery_service.h"

#include "common/logger/app_logger.h"

#include <QPointer>

namespace {

// Serves as the deleter of the controller detached in stop, so that leaving the scope schedules
// deletion on the event loop instead of deleting at once.
struct ControllerDeleter {
    void operator()(NetworkDiscoveryController* controller) const { controller->deleteLater(); }
};

}  // namespace

NetworkDiscoveryService::NetworkDiscoveryService(ControllerFactory controllerFactory,
                                                 EventReporter reporter, QObject* parent)
    : QObject(parent),
      reporter_(std::move(reporter)),
      controllerFactory_(std::move(controllerFactory)) {}

NetworkDiscoveryService::~NetworkDiscoveryService() {
    disconnect(controllerSubscription_);
    if (controller_) {
        // The pointer is released rather than reset so that the unique_ptr does not delete the
        // controller here; deleteLater defers that to the event loop.
        controller_.release()->deleteLater();
    }
}

QCoro::Task<DiscoveryResult<>> NetworkDiscoveryService::start() {
    // A second start while a controller exists succeeds at once, without building another
    // controller or waiting for the first restart again.
    if (controller_) {
        co_return DiscoveryResult<>::success();
    }
    controller_ = controllerFactory_();
    NetworkDiscoveryController* controller = controller_.get();
    // The connection uses this service as its context and is stored so that stop and the
    // destructor can cut it.
    controllerSubscription_ =
        connect(controller_.get(), &NetworkDiscoveryController::discoveryEvent, this,
                [this](const NetworkDiscoveryEvent& event) {
                    // The reporter is optional: an empty EventReporter is skipped, while the log
                    // and the signal still run.
                    if (reporter_) {
                        reporter_(event);
                    }
                    logEvent(event);
                    emit discoveryEvent(event);
                });
    auto starting = controller->start();
    co_return co_await std::move(starting);
}

QCoro::Task<void> NetworkDiscoveryService::stop() {
    // The controller may still be finishing its own coroutines: it goes with deleteLater.
    std::unique_ptr<NetworkDiscoveryController, ControllerDeleter> controller(
        controller_.release());
    // Cut before dispose is awaited, so no event from the controller being disposed reaches the
    // reporter, the log or listeners.
    disconnect(controllerSubscription_);
    if (controller) {
        // Only after dispose completes does the scope end and the deleter hand the controller to
        // deleteLater.
        co_await controller->dispose();
    }
}

void NetworkDiscoveryService::logEvent(const NetworkDiscoveryEvent& event) {
    // Picks the log level per event type at compile time. Errors go to error level, with the stack
    // trace only when it is non-empty. Lost services, scanning changes and restart requests go to
    // info. Resolved and updated services go to debug.
    std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, DiscoveryError>) {
                logger().error(QStringLiteral("[Discovery] error: ") + e.error.toString(),
                               e.error.stackTrace.isEmpty()
                                   ? std::nullopt
                                   : std::optional<QString>(e.error.stackTrace));
            } else if constexpr (std::is_same_v<E, DiscoveryServiceLost>) {
                logger().info(QStringLiteral("[Discovery] service lost: peer=") + e.service.peerId);
            } else if constexpr (std::is_same_v<E, DiscoveryServiceUpdated>) {
                logger().debug(QStringLiteral("[Discovery] service updated: peer=") +
                               e.service.peerId);
            } else if constexpr (std::is_same_v<E, DiscoveryServiceResolved>) {
                logger().debug(QStringLiteral("[Discovery] service resolved: peer=") +
                               e.service.peerId + QStringLiteral(", host=") + e.service.host +
                               QStringLiteral(", ips=") + formatList(e.service.ips) +
                               QStringLiteral(", port=") + QString::number(e.service.port));
            } else if constexpr (std::is_same_v<E, DiscoveryScanningStopped>) {
                logger().info(QStringLiteral("[Discovery] scanning stopped: reason=") +
                              stopReasonName(e.reason));
            } else if constexpr (std::is_same_v<E, DiscoveryScanningStarted>) {
                logger().info(QStringLiteral("[Discovery] scanning started"));
            } else if constexpr (std::is_same_v<E, DiscoveryRestartRequested>) {
                logger().info(QStringLiteral("[Discovery] restart requested: reason=") +
                              restartReasonName(e.reason));
            }
        },
        event);
}
