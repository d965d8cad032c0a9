// SHA-256 of several messages of one size at once. Where the CPU has AVX-512,
// sixteen messages go through the rounds together, one per 32-bit lane of
// the vector registers: about twice the bytes per second of hashing them one
// after the other with the SHA instructions. Elsewhere they are hashed one by
// one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/sha256.h"

namespace plimo::net {

// out[i] = SHA-256 of the `size` bytes at messages[i], for i < count.
void sha256Many(const uint8_t* const* messages, size_t count, size_t size, Sha256::Digest* out);

// Whether sha256Many uses the vector lanes on this CPU.
bool sha256ManyIsVectorised();

}  // namespace plimo::net
