#pragma once

#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "bridge/core_error.h"
#include "bridge/core_requests.h"
#include "common/time/clock.h"

// Core reads shared by the record lists and the activity tracker: every read is bounded to 5 s.
class TransferRecordSyncSupport {
public:
    static constexpr std::chrono::milliseconds kTimeout{5000};

    explicit TransferRecordSyncSupport(CoreRequests& caller, Clock& clock = Clock::system());

    CoreRequests& caller() const { return caller_; }

    // The call's own result when it answers within 5 s; else FFI_CALL_REQUEST_TIMEOUT with
    // `timeoutMessage`. A late reply is dropped.
    template <class Reply>
    QCoro::Task<CoreResult<Reply>> withTimeout(std::function<CoreTask<Reply>()> call,
                                               QString timeoutMessage);

    // The whole device table (also devices hidden from the home page).
    CoreTask<core2app::Response_GetAllDeviceInfos> fetchDeviceInfos();

    // Device id -> device; a later duplicate wins.
    static QHash<QString, core2app_entity::DeviceInfo> buildDeviceInfoMap(
        const core2app::Response_GetAllDeviceInfos& response);

private:
    CoreRequests& caller_;
    Clock& clock_;
};

// The cursor and the more-available flag of one paged record list.
class TransferRecordPagingController {
public:
    static constexpr int kPageSize = 20;
    // Distance to the end of the list (logical pixels) at which the next page is asked for.
    static constexpr double kLoadMoreDistance = 280;

    void reset();
    void updateByPage(bool hasMore, quint64 nextCursor);

    std::optional<quint64> nextCursor() const { return nextCursor_; }
    bool hasMore() const { return hasMore_; }
    // A further page may be requested: more follow and a cursor is known.
    bool canLoadMore() const { return hasMore_ && nextCursor_.has_value(); }

    // Whether a list `distanceToEnd` pixels from its end (0 when its content does not fill the
    // view) should ask for the next page now.
    static bool shouldLoadMore(double distanceToEnd, bool hasMore, bool loadingMore);

private:
    std::optional<quint64> nextCursor_;
    bool hasMore_ = true;
};

#include "records/support/transfer_record_sync_support_impl.h"
