#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "common/error/app_error.h"

class IFFICaller;

// The outcome of one record command: a success when neither a thrown error nor a core error
// is carried.
struct TransferActionResult {
    std::optional<QString> error;
    std::optional<AppError> appError;
    std::optional<QString> stackTrace;

    bool isSuccess() const { return !error && !appError; }
    // The one shared success value.
    static const TransferActionResult& success();

    bool operator==(const TransferActionResult&) const = default;
};

// The commands of the record cards, each on one transfer id.
class TransferRecordActions {
public:
    virtual ~TransferRecordActions() = default;

    virtual QCoro::Task<TransferActionResult> acceptReceive(qint64 transferId) = 0;
    virtual QCoro::Task<TransferActionResult> rejectReceive(qint64 transferId) = 0;
    virtual QCoro::Task<TransferActionResult> pauseReceive(qint64 transferId) = 0;
    virtual QCoro::Task<TransferActionResult> resumeReceive(qint64 transferId) = 0;
    virtual QCoro::Task<TransferActionResult> cancelReceive(qint64 transferId) = 0;
    virtual QCoro::Task<TransferActionResult> pauseSend(qint64 transferId) = 0;
    virtual QCoro::Task<TransferActionResult> resumeSend(qint64 transferId) = 0;
    virtual QCoro::Task<TransferActionResult> cancelSend(qint64 transferId) = 0;
};

// The commands over the core gateway: one request carrying only the transfer id each.
class FfiTransferRecordActions : public TransferRecordActions {
public:
    explicit FfiTransferRecordActions(IFFICaller& caller) : caller_(caller) {}

    QCoro::Task<TransferActionResult> acceptReceive(qint64 transferId) override;
    QCoro::Task<TransferActionResult> rejectReceive(qint64 transferId) override;
    QCoro::Task<TransferActionResult> pauseReceive(qint64 transferId) override;
    QCoro::Task<TransferActionResult> resumeReceive(qint64 transferId) override;
    QCoro::Task<TransferActionResult> cancelReceive(qint64 transferId) override;
    QCoro::Task<TransferActionResult> pauseSend(qint64 transferId) override;
    QCoro::Task<TransferActionResult> resumeSend(qint64 transferId) override;
    QCoro::Task<TransferActionResult> cancelSend(qint64 transferId) override;

private:
    IFFICaller& caller_;
};

// Where the cards find their actions: the process-wide commands over the shared gateway,
// created on first use.
class TransferRecordActionsScope {
public:
    static TransferRecordActions& of();
};
