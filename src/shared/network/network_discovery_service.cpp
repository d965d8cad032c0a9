#include "shared/network/network_discovery_service.h"

#include <QPointer>

namespace {

struct ControllerDeleter {
    void operator()(NetworkDiscoveryController* controller) const { controller->deleteLater(); }
};

}  // namespace

NetworkDiscoveryService::NetworkDiscoveryService(ControllerFactory controllerFactory,
                                                 EventReporter reporter, AppLogWriter log,
                                                 QObject* parent)
    : QObject(parent),
      log_(std::move(log)),
      reporter_(std::move(reporter)),
      controllerFactory_(std::move(controllerFactory)) {}

NetworkDiscoveryService::~NetworkDiscoveryService() {
    disconnect(controllerSubscription_);
    if (controller_) {
        controller_.release()->deleteLater();
    }
}

QCoro::Task<DiscoveryResult<>> NetworkDiscoveryService::start() {
    if (controller_) {
        co_return DiscoveryResult<>::success();
    }
    controller_ = controllerFactory_();
    NetworkDiscoveryController* controller = controller_.get();
    controllerSubscription_ =
        connect(controller_.get(), &NetworkDiscoveryController::discoveryEvent, this,
                [this](const NetworkDiscoveryEvent& event) {
                    if (reporter_) {
                        reporter_(event);
                    }
                    logEvent(log_, event);
                    emit discoveryEvent(event);
                });
    auto starting = controller->start();
    co_return co_await std::move(starting);
}

QCoro::Task<void> NetworkDiscoveryService::stop() {
    // The controller may still be finishing its own coroutines: it goes with deleteLater.
    std::unique_ptr<NetworkDiscoveryController, ControllerDeleter> controller(
        controller_.release());
    disconnect(controllerSubscription_);
    if (controller) {
        co_await controller->dispose();
    }
}

void NetworkDiscoveryService::logEvent(const AppLogWriter& log,
                                       const NetworkDiscoveryEvent& event) {
    std::visit(
        [&log](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, DiscoveryError>) {
                log.error(QStringLiteral("[Discovery] error: ") + e.error.toString(),
                          e.error.stackTrace.isEmpty()
                              ? std::nullopt
                              : std::optional<QString>(e.error.stackTrace));
            } else if constexpr (std::is_same_v<E, DiscoveryServiceLost>) {
                log.info(QStringLiteral("[Discovery] service lost: peer=") + e.service.peerId);
            } else if constexpr (std::is_same_v<E, DiscoveryServiceUpdated>) {
                log.debug(QStringLiteral("[Discovery] service updated: peer=") + e.service.peerId);
            } else if constexpr (std::is_same_v<E, DiscoveryServiceResolved>) {
                log.debug(QStringLiteral("[Discovery] service resolved: peer=") + e.service.peerId +
                          QStringLiteral(", host=") + e.service.host + QStringLiteral(", ips=") +
                          formatList(e.service.ips) + QStringLiteral(", port=") +
                          QString::number(e.service.port));
            } else if constexpr (std::is_same_v<E, DiscoveryScanningStopped>) {
                log.info(QStringLiteral("[Discovery] scanning stopped: reason=") +
                         stopReasonName(e.reason));
            } else if constexpr (std::is_same_v<E, DiscoveryScanningStarted>) {
                log.info(QStringLiteral("[Discovery] scanning started"));
            } else if constexpr (std::is_same_v<E, DiscoveryRestartRequested>) {
                log.info(QStringLiteral("[Discovery] restart requested: reason=") +
                         restartReasonName(e.reason));
            }
        },
        event);
}
