/*
 * Computes XXH3-128 digests with libxxhash, either streamed through one reusable state or in a
 * single call, and always returns them in the library's canonical byte order. When the build
 * defines PLIMO_XXH128_AVX2 and the processor reports AVX2, the single call hands the work to that
 * separate build instead.
 */
#include "net/xxh128.h"

#include <xxhash.h>

#include <new>

namespace plimo::net {

#ifdef PLIMO_XXH128_AVX2
namespace avx2 {
void xxh128(const void* data, size_t size, unsigned char out[16]);  // xxh128_avx2.cpp
}
#endif

namespace {

Xxh128::Digest canonical(XXH128_hash_t hash) {
    XXH128_canonical_t c;
    XXH128_canonicalFromHash(&c, hash);
    Xxh128::Digest out;
    static_assert(sizeof c.digest == sizeof out);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = c.digest[i];
    }
    return out;
}

}  // namespace

Xxh128::Xxh128() : state_(XXH3_createState()) {
    if (state_ == nullptr) {
        throw std::bad_alloc();
    }
    // A state from XXH3_createState must be reset before its first update.
    XXH3_128bits_reset(state_);
}

Xxh128::~Xxh128() {
    XXH3_freeState(state_);
}

void Xxh128::update(const void* data, size_t size) {
    if (size > 0) {
        XXH3_128bits_update(state_, data, size);
    }
}

Xxh128::Digest Xxh128::finish() {
    const Digest out = canonical(XXH3_128bits_digest(state_));
    // The reset lets the same object hash the next input without making a new state.
    XXH3_128bits_reset(state_);
    return out;
}

Xxh128::Digest Xxh128::of(const void* data, size_t size) {
#ifdef PLIMO_XXH128_AVX2
    // Asked only on the first call; the static keeps the answer for every later one.
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2) {
        Digest out;
        avx2::xxh128(data, size, out.data());
        return out;
    }
#endif
    return canonical(XXH3_128bits(data, size));
}

}  // namespace plimo::net
