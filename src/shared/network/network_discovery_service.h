#pragma once

#include <QMetaObject>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "shared/network/network_discovery_controller.h"
#include "shared/network/network_discovery_event.h"

// The process-wide owner of LAN discovery: builds the controller on start,
// passes every discovery event to telemetry and to the application log.
class NetworkDiscoveryService : public QObject {
    Q_OBJECT
public:
    using ControllerFactory = std::function<std::unique_ptr<NetworkDiscoveryController>()>;
    using EventReporter = std::function<void(const NetworkDiscoveryEvent&)>;

    NetworkDiscoveryService(ControllerFactory controllerFactory, EventReporter reporter = {},
                            QObject* parent = nullptr);
    ~NetworkDiscoveryService() override;

    // Completes when the controller's first restart has finished. Does nothing
    // while a controller exists. Fails only when connectivity could not be read.
    QCoro::Task<DiscoveryResult<>> start();
    // Takes the controller away and disposes of it; a later start builds a new one.
    QCoro::Task<void> stop();

    bool isRunning() const { return controller_ != nullptr; }

    // The application-log line of an event, as written by the service.
    static void logEvent(const NetworkDiscoveryEvent& event);

signals:
    // Every event of the running controller, after telemetry and the log have seen it.
    void discoveryEvent(const NetworkDiscoveryEvent& event);

private:
    EventReporter reporter_;
    ControllerFactory controllerFactory_;
    std::unique_ptr<NetworkDiscoveryController> controller_;
    QMetaObject::Connection controllerSubscription_;
};
