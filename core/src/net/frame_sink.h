// Where a transfer's data frames go from the connections that carry them:
// straight to the transfer's receive sink, a batch of frames at a time, not
// through the hub.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "net/byte_buffer.h"
#include "net/frame_codec.h"

namespace plimo::net {

// A data frame as read; its file bytes start at `payloadOffset` of `body`.
struct ReceivedFrame {
    DataHeader header;
    Bytes body;
    size_t payloadOffset = 0;
};

// Tells the connection a frame's body of `bytes` was dealt with: a connection
// stops reading while too many of its bytes are held.
using FrameRelease = std::function<void(size_t bytes)>;

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The frames of one transfer read off one connection in one go, in the
    // order they came. `release` is called with each body's size once the
    // sink is done with it (from any thread).
    virtual void frames(std::vector<ReceivedFrame> batch,
                        std::shared_ptr<const FrameRelease> release) = 0;
};

}  // namespace plimo::net
