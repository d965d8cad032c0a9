#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "monitoring/rum_facade.h"

// Static entry points of telemetry over the process-wide facade. Every call
// returns at once (start-up's init aside) and never throws into its caller.
class RumMonitor {
public:
    // The application's facade (see ProcessService).
    static RumFacade& facade();

    static QCoro::Task<bool> init();
    static void reportLog(const QString& name, RumFields fields = RumFields::object());
    static void reportErrorLog(const QString& name, RumFields fields = RumFields::object());
    static void reportError(const QString& errorType, const QString& message,
                            const std::optional<QString>& stackTrace = std::nullopt);
    static QCoro::Task<> setDeviceContext(std::optional<QString> deviceId);
    static QCoro::Task<> startLifecycleTracking();
    static void updateNetworkType(const QString& type);
    static QString currentNetworkType();
    static QString newFlowId();
    static void bindTransferFlow(qint64 transferId, const QString& flowId);
    static std::optional<QString> flowIdForTransfer(qint64 transferId);
    static QString transferKey(qint64 transferId);
};
