#pragma once

// Template bodies of TransferRecordSyncSupport; included by its header only.

#include "common/time/time_limit.h"

template <class Reply>
QCoro::Task<Result<Reply>> TransferRecordSyncSupport::withTimeout(
    std::function<FFITask<Reply>()> call, QString timeoutMessage) {
    return withTimeLimit<Result<Reply>>(
        call(), clock_, kTimeout,
        AppError(AppErrorCode::FFI_CALL_REQUEST_TIMEOUT, std::move(timeoutMessage)));
}
