// Streaming XXH3-128 (libxxhash): the hash of file contents between peers.
// Not cryptographic: TLS authenticates every byte in transit; this guards
// against corruption on the disks and in the source files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct XXH3_state_s;

namespace plimo::net {

class Xxh128 {
public:
    // The canonical (big-endian) form of the 128-bit hash.
    using Digest = std::array<uint8_t, 16>;

    Xxh128();
    ~Xxh128();
    Xxh128(const Xxh128&) = delete;
    Xxh128& operator=(const Xxh128&) = delete;

    void update(const void* data, size_t size);
    // The hash of everything fed so far; starts over.
    Digest finish();

    static Digest of(const void* data, size_t size);

private:
    XXH3_state_s* state_;
};

}  // namespace plimo::net
