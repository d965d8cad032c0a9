/*
 * Races an asynchronous gateway call against a one-shot timer. The timer and the forwarded call
 * both complete the same Completion, and the waiting coroutine takes whatever outcome wait()
 * yields. On expiry, the timer supplies an FFI_CALL_REQUEST_TIMEOUT error carrying the given text.
 */
#pragma once

// Template bodies of TransferRecordSyncSupport; included by its header only.

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <utility>

#include "shared/network/completion.h"

namespace record_sync_detail {

// Holds either a result or the exception the call threw, so an exception crosses the Completion
// and is rethrown in the waiting coroutine.
template <class Reply>
struct Outcome {
    std::optional<FFIResult<Reply>> result;
    std::exception_ptr failure;
};

template <class Reply>
QCoro::Task<void> forward(FFITask<Reply> call, Completion<Outcome<Reply>> done) {
    Outcome<Reply> outcome;
    try {
        outcome.result = co_await std::move(call);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    done.complete(std::move(outcome));
}

}  // namespace record_sync_detail

template <class Reply>
QCoro::Task<FFIResult<Reply>> TransferRecordSyncSupport::withTimeout(
    std::function<FFITask<Reply>()> call, QString timeoutMessage) {
    using Outcome = record_sync_detail::Outcome<Reply>;
    Completion<Outcome> done;
    // A fresh timer from the injected factory for each call.
    std::shared_ptr<OneShotTimer> timer = timers_();
    timer->start(kTimeout, [done, timeoutMessage] {
        Outcome outcome;
        outcome.result = FFIResult<Reply>(
            std::nullopt, AppError(AppErrorCode::FFI_CALL_REQUEST_TIMEOUT, timeoutMessage));
        done.complete(std::move(outcome));
    });
    record_sync_detail::forward<Reply>(call(), done);
    // Once an outcome arrives, the timer is cancelled and any exception from the call is rethrown
    // below.
    Outcome outcome = co_await done.wait();
    timer->cancel();
    // The timer may be the one running this continuation: release it from the event loop.
    if (auto* app = QCoreApplication::instance()) {
        // The empty lambda holds a copy of the timer until the queued call runs, keeping the timer
        // alive past this frame.
        QMetaObject::invokeMethod(
            app, [timer] {}, Qt::QueuedConnection);
    }
    if (outcome.failure) {
        std::rethrow_exception(outcome.failure);
    }
    co_return std::move(*outcome.result);
}
