/*
 * Interface the reporters use to emit telemetry and read its state: info and error logs, the
 * session and per-transfer flow ids, fresh flow ids, and the current network type.
 */
#pragma once

#include <QString>

#include <optional>

#include "monitoring/rum_fields.h"

// What the reporters need of the telemetry facade.
class RumEventSink {
public:
    virtual ~RumEventSink() = default;
    virtual void reportLog(const QString& name, RumFields fields) = 0;
    virtual void reportErrorLog(const QString& name, RumFields fields) = 0;
    virtual std::optional<QString> sessionId() const = 0;
    virtual std::optional<QString> flowIdForTransfer(qint64 transferId) const = 0;
    virtual QString newFlowId() = 0;
    virtual void updateNetworkType(const QString& type) = 0;
    virtual QString currentNetworkType() const = 0;
};
