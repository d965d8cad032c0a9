#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

#include "bridge/core_error.h"
#include "bridge/proto_fwd.h"
#include "common/error/result.h"

// Rebuilds a received transfer's media as a record from the core's media pages.
class ReceiveRecordManifestLoader {
public:
    static constexpr uint32_t kPageSize = 100;

    using PageResult = CoreResult<core2app::Response_PageTransferItems>;
    using PageTransferItems =
        std::function<QCoro::Task<PageResult>(core2app::Request_PageTransferItems)>;

    explicit ReceiveRecordManifestLoader(PageTransferItems pageTransferItems);

    // None when a page fails.
    QCoro::Task<std::optional<core2app_entity::ReceiveRecord>> load(uint64_t transferId) const;

private:
    PageTransferItems pageTransferItems_;
};
