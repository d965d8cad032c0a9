#pragma once

// Template bodies of TransferRecordSyncSupport; included by its header only.

#include "common/time/time_limit.h"

template <class Reply>
QCoro::Task<CoreResult<Reply>> TransferRecordSyncSupport::withTimeout(
    std::function<CoreTask<Reply>()> call, QString timeoutMessage) {
    return withTimeLimit<CoreResult<Reply>>(
        call(), clock_, kTimeout, CoreError(CoreErrorCode::timeout, std::move(timeoutMessage)));
}
