#pragma once

#include <QCoroTask>

#include "common/time/clock.h"
#include "monitoring/rum_event_sink.h"
#include "send/send_page_context.h"
#include "send/transfer/transfer_send_use_case.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/toast/toast_controller.h"

// Sends that fail without reaching a core.
class OfflineTransferSender final : public TransferSender {
public:
    QCoro::Task<TransferSendResult> sendFiles(TransferSendParams) override {
        co_return TransferSendFailure{TransferSendFailureType::coreError, std::nullopt};
    }
    QCoro::Task<Result<void, QString>> sendText(std::optional<QString>, QString) override {
        co_return QStringLiteral("no core");
    }
};

// A send page context with toasts on `toasts`, telemetry to `telemetry` (both must outlive it),
// the application's danger dialog and no device lists, whose sends fail without reaching a core:
// for QML tests and pictures.
class OfflineSendPageContext : public SendPageContext {
public:
    OfflineSendPageContext(ToastController& toasts, RumEventSink& telemetry)
        : SendPageContext({.sender = sender(),
                           .toasts = toasts,
                           .confirm = DialogHost::instance(),
                           .clock = Clock::system(),
                           .telemetry = telemetry}) {}

private:
    // Holds nothing: one serves every context.
    static OfflineTransferSender& sender() {
        static OfflineTransferSender offline;
        return offline;
    }
};
