// XXH3-128 compiled for AVX2: about three times the speed of the library's
// baseline build on whole chunks. The same hash; xxh128.cpp picks it when
// the processor has AVX2.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "net/xxh128.h"

namespace plimo::net::avx2 {

Xxh128::Digest xxh128(const void* data, size_t size) {
    XXH128_canonical_t c;
    XXH128_canonicalFromHash(&c, XXH3_128bits(data, size));
    Xxh128::Digest out;
    static_assert(sizeof c.digest == sizeof out);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = c.digest[i];
    }
    return out;
}

}  // namespace plimo::net::avx2
