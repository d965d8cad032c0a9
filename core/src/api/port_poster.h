// Posts serialised messages to the application's ports as length-prefixed
// blocks allocated with malloc; FreePortMemory gives them back.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "plimo/port_api.h"

namespace plimo::api {

class PortPoster {
public:
    void setApi(const PlimoPortApi& api);
    void setPorts(int64_t replyPort, int64_t eventPort);
    bool hasApi() const;

    bool postReply(const std::string& bytes) const { return post(replyPort(), bytes); }
    bool postEvent(const std::string& bytes) const { return post(eventPort(), bytes); }

    static void freeBlock(void* block);

private:
    int64_t replyPort() const;
    int64_t eventPort() const;
    bool post(int64_t port, const std::string& bytes) const;

    mutable std::mutex mutex_;
    std::optional<PlimoPortApi> api_;
    int64_t replyPort_ = 0;
    int64_t eventPort_ = 0;
};

}  // namespace plimo::api
