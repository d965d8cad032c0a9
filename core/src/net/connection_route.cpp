// The data frames a connection reads: each goes to the sink routed for its
// transfer, the frames of one read handed over together, off the hub.
#include "net/connection.h"

namespace plimo::net {

namespace {

// Frames handed over at once at most: the sink starts writing meanwhile.
constexpr size_t kMaxBatchBytes = 1u << 20;
// Room made for a batch at once: the frames of a read of small files.
constexpr size_t kBatchFrames = 128;

}  // namespace

void Connection::route(uint64_t transferId, std::weak_ptr<FrameSink> sink) {
    asio::post(strand_, [this, self = shared_from_this(), transferId, sink = std::move(sink)] {
        std::erase_if(routes_, [transferId](const auto& r) {
            return r.first == transferId || r.second.expired();
        });
        routes_.emplace_back(transferId, sink);
    });
}

void Connection::takeData(Bytes body) {
    size_t payloadOffset = 0;
    const auto header = parseDataHeader(body.data(), body.size(), payloadOffset);
    if (!header) {
        BufferPool::shared().give(std::move(body));
        closeNow("malformed data frame");
        return;
    }
    if (!batchSink_ || header->transferId != batchTransfer_) {
        passFrames();
        for (const auto& [id, sink] : routes_) {
            if (id == header->transferId) {
                batchSink_ = sink.lock();
                break;
            }
        }
        if (!batchSink_) {
            BufferPool::shared().give(std::move(body));
            return;  // a transfer not (or no longer) received here
        }
        batchTransfer_ = header->transferId;
    }
    const size_t size = body.size();
    if (batch_.empty()) {
        batch_.reserve(kBatchFrames);
    }
    heldBytes_ += static_cast<int64_t>(size);
    batchBytes_ += size;
    batch_.push_back({*header, std::move(body), payloadOffset});
    if (batchBytes_ >= kMaxBatchBytes) {
        passFrames();
    }
}

void Connection::passFrames() {
    if (batch_.empty()) {
        batchSink_.reset();
        return;
    }
    if (!release_) {
        std::weak_ptr<Connection> weak = shared_from_this();
        release_ = std::make_shared<const FrameRelease>([weak](size_t bytes) {
            if (auto conn = weak.lock()) {
                conn->releaseBytes(bytes);
            }
        });
    }
    const auto sink = std::move(batchSink_);
    batchSink_.reset();
    batchBytes_ = 0;
    sink->frames(std::exchange(batch_, {}), release_);
}

void Connection::dropFrames() {
    for (auto& frame : batch_) {
        BufferPool::shared().give(std::move(frame.body));
    }
    batch_.clear();
    batchSink_.reset();
    batchBytes_ = 0;
    routes_.clear();
}

}  // namespace plimo::net
