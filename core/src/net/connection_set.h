// The connections that carry one send pump's frames to a peer: the one that
// carries the messages and its lanes. Safe from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "net/connection.h"

namespace plimo::net {

class ConnectionSet {
public:
    void add(const std::shared_ptr<Connection>& conn) {
        std::lock_guard lock(mu_);
        conns_.push_back(conn);
    }

    std::vector<std::shared_ptr<Connection>> all() const {
        std::vector<std::shared_ptr<Connection>> out;
        std::lock_guard lock(mu_);
        for (const auto& weak : conns_) {
            if (auto conn = weak.lock()) {
                out.push_back(std::move(conn));
            }
        }
        return out;
    }

    // Frames are ready: every connection pulls what it has room for.
    void kick() const {
        for (const auto& conn : all()) {
            conn->kick();
        }
    }

private:
    mutable std::mutex mu_;
    std::vector<std::weak_ptr<Connection>> conns_;
};

}  // namespace plimo::net
