/*
 * A static forwarding layer. Each call finds the process-wide facade through ProcessService and
 * delegates to it, so callers need no facade reference. newFlowId and transferKey are computed
 * directly without the facade.
 */
#include "monitoring/rum_monitor.h"

#include "common/process/process_service.h"

RumFacade& RumMonitor::facade() {
    // The instance is looked up again on every call rather than cached.
    return ProcessService<RumFacade>::current();
}

QCoro::Task<bool> RumMonitor::init() {
    return facade().init();
}

void RumMonitor::reportLog(const QString& name, RumFields fields) {
    facade().reportLog(name, std::move(fields));
}

void RumMonitor::reportErrorLog(const QString& name, RumFields fields) {
    facade().reportErrorLog(name, std::move(fields));
}

void RumMonitor::reportError(const QString& errorType, const QString& message,
                             const std::optional<QString>& stackTrace) {
    facade().reportError(errorType, message, stackTrace);
}

QCoro::Task<> RumMonitor::setDeviceContext(std::optional<QString> deviceId) {
    return facade().setDeviceContext(std::move(deviceId));
}

QCoro::Task<> RumMonitor::startLifecycleTracking() {
    return facade().startLifecycleTracking();
}

void RumMonitor::updateNetworkType(const QString& type) {
    facade().updateNetworkType(type);
}

QString RumMonitor::currentNetworkType() {
    return facade().currentNetworkType();
}

QString RumMonitor::newFlowId() {
    // Gives the same result as the facade's newFlowId, which also calls newRumFlowId.
    return newRumFlowId();
}

void RumMonitor::bindTransferFlow(qint64 transferId, const QString& flowId) {
    facade().bindTransferFlow(transferId, flowId);
}

std::optional<QString> RumMonitor::flowIdForTransfer(qint64 transferId) {
    return facade().flowIdForTransfer(transferId);
}

QString RumMonitor::transferKey(qint64 transferId) {
    return rumTransferKey(transferId);
}
