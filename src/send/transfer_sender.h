#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "common/error/result.h"
#include "send/transfer/transfer_send_use_case.h"

class CoreRequests;
class RumEventSink;

// The two parts of a send: the files and the pasted text. A send may outlive the page that
// started it.
class TransferSender {
public:
    virtual ~TransferSender() = default;
    virtual QCoro::Task<TransferSendResult> sendFiles(TransferSendParams params) = 0;
    // The text to the device `deviceId`; the error text when it was not delivered.
    virtual QCoro::Task<Result<void, QString>> sendText(std::optional<QString> deviceId,
                                                        QString text) = 0;
};

// The sends over the core's `caller`, reported to `telemetry`; both outlive it.
class CoreTransferSender final : public TransferSender {
public:
    CoreTransferSender(CoreRequests& caller, RumEventSink& telemetry);

    QCoro::Task<TransferSendResult> sendFiles(TransferSendParams params) override;
    QCoro::Task<Result<void, QString>> sendText(std::optional<QString> deviceId,
                                                QString text) override;

private:
    CoreRequests& caller_;
    RumEventSink& telemetry_;
    TransferSendUseCase useCase_;
};
