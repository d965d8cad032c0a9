// XXH3-128 compiled for AVX2: about three times the speed of the library's
// baseline build on whole chunks. The same hash; xxh128.cpp picks it when
// the processor has AVX2. Only C headers here: an inline function of a
// shared header compiled for AVX2 could be the copy the linker keeps for
// the whole program.
#define XXH_INLINE_ALL
#include <string.h>
#include <xxhash.h>

namespace plimo::net::avx2 {

void xxh128(const void* data, size_t size, unsigned char out[16]) {
    XXH128_canonical_t c;
    XXH128_canonicalFromHash(&c, XXH3_128bits(data, size));
    static_assert(sizeof c.digest == 16);
    memcpy(out, c.digest, sizeof c.digest);
}

}  // namespace plimo::net::avx2
