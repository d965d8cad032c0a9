/*
 * Answers every RumEventSink member shown with nothing: no session or flow id, and empty strings
 * for a new flow id and the network type.
 */
#pragma once

#include <optional>

#include "monitoring/rum_event_sink.h"

// A telemetry sink that drops every event.
class QuietRumSink : public RumEventSink {
public:
    void reportLog(const QString&, RumFields) override {}
    void reportErrorLog(const QString&, RumFields) override {}
    std::optional<QString> sessionId() const override { return std::nullopt; }
    std::optional<QString> flowIdForTransfer(qint64) const override { return std::nullopt; }
    QString newFlowId() override { return {}; }
    void updateNetworkType(const QString&) override {}
    QString currentNetworkType() const override { return {}; }
};
