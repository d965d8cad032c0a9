/*
 * Carries out the record cards' commands over the core gateway. Each method builds a request
 * holding just the transfer id through withId, then hands the gateway's task to run. run awaits
 * the task and folds a success, a core error or an escaping exception into one
 * TransferActionResult. Callers therefore only ever inspect a result.
 */
#include "transfer_record_actions.h"

#include <exception>
#include <typeinfo>

#include "bridge/core_requests.h"

namespace {

// Waits for the gateway's answer; a core error and a thrown error both become a failed
// result, never an exception.
template <class Reply>
QCoro::Task<TransferActionResult> run(CoreTask<Reply> call) {
    try {
        // An empty reply converts to true and means success. Otherwise its error is the core's
        // own.
        auto reply = co_await std::move(call);
        if (reply) {
            co_return TransferActionResult::success();
        }
        co_return TransferActionError::core(std::move(reply).error());
    } catch (const std::exception& e) {
        // The exception's dynamic type name, as typeid reports it, is kept alongside its text.
        co_return TransferActionError::exception(QString::fromUtf8(e.what()),
                                                 QString::fromUtf8(typeid(e).name()));
    } catch (...) {
        // A thrown value that is not a std::exception has no text or type to keep, so only a fixed
        // message is stored.
        co_return TransferActionError::exception(QStringLiteral("unknown exception"));
    }
}

template <class Request>
Request withId(qint64 transferId) {
    Request request;
    request.set_transferid(static_cast<uint64_t>(transferId));
    return request;
}

}  // namespace

// A core failure fills coreError alone, leaving both thrown fields empty.
TransferActionError TransferActionError::core(CoreError error) {
    return TransferActionError{std::move(error), std::nullopt, std::nullopt};
}

// A thrown failure leaves coreError empty, and thrownType stays nullopt unless a type was given.
TransferActionError TransferActionError::exception(QString message, std::optional<QString> type) {
    return TransferActionError{std::nullopt, std::move(message), std::move(type)};
}

QCoro::Task<TransferActionResult> CoreTransferRecordActions::acceptReceive(qint64 transferId) {
    return run(caller_.acceptReceiveFile(withId<core2app::Request_AcceptReceiveFile>(transferId)));
}
QCoro::Task<TransferActionResult> CoreTransferRecordActions::rejectReceive(qint64 transferId) {
    return run(caller_.rejectReceiveFile(withId<core2app::Request_RejectReceiveFile>(transferId)));
}
QCoro::Task<TransferActionResult> CoreTransferRecordActions::pauseReceive(qint64 transferId) {
    return run(caller_.pauseReceiveFile(withId<core2app::Request_PauseReceiveFile>(transferId)));
}
QCoro::Task<TransferActionResult> CoreTransferRecordActions::resumeReceive(qint64 transferId) {
    return run(caller_.resumeReceiveFile(withId<core2app::Request_ResumeReceiveFile>(transferId)));
}
QCoro::Task<TransferActionResult> CoreTransferRecordActions::cancelReceive(qint64 transferId) {
    return run(caller_.cancelReceiveFile(withId<core2app::Request_CancelReceiveFile>(transferId)));
}
QCoro::Task<TransferActionResult> CoreTransferRecordActions::pauseSend(qint64 transferId) {
    return run(caller_.pauseSendFile(withId<core2app::Request_PauseSendFile>(transferId)));
}
QCoro::Task<TransferActionResult> CoreTransferRecordActions::resumeSend(qint64 transferId) {
    return run(caller_.resumeSendFile(withId<core2app::Request_ResumeSendFile>(transferId)));
}
QCoro::Task<TransferActionResult> CoreTransferRecordActions::cancelSend(qint64 transferId) {
    return run(caller_.cancelSendFile(withId<core2app::Request_CancelSendFile>(transferId)));
}
