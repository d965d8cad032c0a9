#pragma once

#include <functional>
#include <utility>

#include "detail/transfer_detail_services.h"

// Item pages answered by a function of the request: for pictures and benchmarks.
class ItemPagesFrom final : public TransferItemPages {
public:
    using Answer = std::function<CoreTask<core2app::Response_PageTransferItems>(
        core2app::Request_PageTransferItems)>;
    explicit ItemPagesFrom(Answer answer) : answer_(std::move(answer)) {}

    CoreTask<core2app::Response_PageTransferItems> pageTransferItems(
        core2app::Request_PageTransferItems request) override {
        return answer_(std::move(request));
    }

private:
    Answer answer_;
};
