#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "bridge/core_error.h"
#include "common/error/result.h"

class CoreRequests;

// Why a record command failed: the core's error, or what was thrown on the way (its text and,
// where known, its type).
struct TransferActionError {
    std::optional<CoreError> coreError;
    std::optional<QString> thrown;
    std::optional<QString> thrownType;

    static TransferActionError core(CoreError error);
    static TransferActionError exception(QString message,
                                         std::optional<QString> type = std::nullopt);

    bool operator==(const TransferActionError&) const = default;
};

using TransferActionResult = Result<void, TransferActionError>;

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
class CoreTransferRecordActions : public TransferRecordActions {
public:
    explicit CoreTransferRecordActions(CoreRequests& caller) : caller_(caller) {}

    QCoro::Task<TransferActionResult> acceptReceive(qint64 transferId) override;
    QCoro::Task<TransferActionResult> rejectReceive(qint64 transferId) override;
    QCoro::Task<TransferActionResult> pauseReceive(qint64 transferId) override;
    QCoro::Task<TransferActionResult> resumeReceive(qint64 transferId) override;
    QCoro::Task<TransferActionResult> cancelReceive(qint64 transferId) override;
    QCoro::Task<TransferActionResult> pauseSend(qint64 transferId) override;
    QCoro::Task<TransferActionResult> resumeSend(qint64 transferId) override;
    QCoro::Task<TransferActionResult> cancelSend(qint64 transferId) override;

private:
    CoreRequests& caller_;
};
