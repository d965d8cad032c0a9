// What peers may cost this device: how many connections are let in, what
// the covers of an offer nobody has accepted yet may take, and the frame
// buffers kept after a burst.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "net/peer_network.h"

namespace plimo::net {

// Live connections, counted apart for those peers opened (in total and by
// remote address) and those this device dialled.
class ConnectionQuota {
public:
    ConnectionQuota(uint32_t maxIncoming, uint32_t maxIncomingPerAddress, uint32_t maxOutgoing)
        : maxIncoming_(maxIncoming),
          maxPerAddress_(maxIncomingPerAddress),
          maxOutgoing_(maxOutgoing) {}

    // False when the connection must be refused; otherwise it counts until release().
    bool admitIncoming(uint64_t connectionId, const std::string& address);
    bool admitOutgoing(uint64_t connectionId);
    void release(uint64_t connectionId);

private:
    struct Entry {
        bool incoming = false;
        std::string address;
    };
    const uint32_t maxIncoming_;
    const uint32_t maxPerAddress_;
    const uint32_t maxOutgoing_;
    uint32_t incoming_ = 0;
    uint32_t outgoing_ = 0;
    std::unordered_map<uint64_t, Entry> live_;
    std::unordered_map<std::string, uint32_t> byAddress_;
};

// Keeps the covers of an incoming offer, in item order, while they fit in
// `budget` bytes together; drops the rest. Returns the bytes kept.
uint64_t keepCoversWithin(Manifest& manifest, uint64_t budget);

// Gives the frame buffers that sat unused for `idle` back to the system,
// checking every `period` while the io_context runs.
class BufferTrimmer {
public:
    BufferTrimmer(asio::io_context& io, std::chrono::milliseconds period,
                  std::chrono::milliseconds idle)
        : timer_(io), period_(period), idle_(idle) {}
    void start();

private:
    asio::steady_timer timer_;
    const std::chrono::milliseconds period_;
    const std::chrono::milliseconds idle_;
};

}  // namespace plimo::net
