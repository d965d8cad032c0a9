// What the peer network gave to keep of each transfer (net/saved_transfer.h),
// so that an unfinished transfer can go on after a restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/record_store.h"

namespace plimo::store {

class SavedTransferStore {
public:
    explicit SavedTransferStore(Database& db) : db_(db) {}

    // Replaces what was kept of the transfer.
    void save(Direction direction, uint64_t transferId, const std::string& data);
    std::optional<std::string> find(Direction direction, uint64_t transferId);
    void remove(Direction direction, uint64_t transferId);
    // Every kept transfer of one direction: (transfer id, data).
    std::vector<std::pair<uint64_t, std::string>> all(Direction direction);
    // Drops what is kept of transfers of one direction that have no record
    // (a core stopped between the two saves); how many.
    int removeUnrecorded(Direction direction);

private:
    Database& db_;
};

}  // namespace plimo::store
