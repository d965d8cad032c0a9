/*
 * Hands serialised bytes to the application through the port table given to setApi, one malloc'd
 * block per message. setApi and setPorts may run on other threads than post, so mutex_ guards the
 * table and both port numbers, and post copies the table out under the lock so the application's
 * post callback runs unlocked. Each block holds a 4-byte little-endian length, then the bytes. On
 * success the block belongs to the receiver, who returns it through freeBlock; on failure it is
 * freed here.
 */
#include "api/port_poster.h"

#include <cstdlib>
#include <cstring>

namespace plimo::api {

void PortPoster::setApi(const PlimoPortApi& api) {
    std::lock_guard lock(mutex_);
    api_ = api;
}

void PortPoster::setPorts(int64_t replyPort, int64_t eventPort) {
    std::lock_guard lock(mutex_);
    replyPort_ = replyPort;
    eventPort_ = eventPort;
}

bool PortPoster::hasApi() const {
    std::lock_guard lock(mutex_);
    return api_.has_value();
}

int64_t PortPoster::replyPort() const {
    std::lock_guard lock(mutex_);
    return replyPort_;
}

int64_t PortPoster::eventPort() const {
    std::lock_guard lock(mutex_);
    return eventPort_;
}

bool PortPoster::post(int64_t port, const std::string& bytes) const {
    PlimoPortApi api;
    {
        std::lock_guard lock(mutex_);
        if (!api_ || !api_->post) {
            return false;
        }
        api = *api_;
    }
    // The length must fit the 32-bit prefix; larger messages are refused before anything is
    // allocated.
    if (bytes.size() > UINT32_MAX) {
        return false;
    }
    const auto length = static_cast<uint32_t>(bytes.size());
    auto* block = static_cast<unsigned char*>(std::malloc(4 + bytes.size()));
    if (!block) {
        return false;
    }
    // Least significant byte first: a 300-byte message gets the prefix 0x2C, 0x01, 0x00, 0x00.
    block[0] = static_cast<unsigned char>(length & 0xffu);
    block[1] = static_cast<unsigned char>((length >> 8) & 0xffu);
    block[2] = static_cast<unsigned char>((length >> 16) & 0xffu);
    block[3] = static_cast<unsigned char>((length >> 24) & 0xffu);
    if (!bytes.empty()) {
        std::memcpy(block + 4, bytes.data(), bytes.size());
    }
    // The block's address travels to the callback as a 64-bit integer.
    const auto address = static_cast<int64_t>(reinterpret_cast<intptr_t>(block));
    if (!api.post(api.context, port, address)) {
        // A closed port never hands the block back.
        std::free(block);
        return false;
    }
    return true;
}

void PortPoster::freeBlock(void* block) {
    std::free(block);
}

}  // namespace plimo::api
