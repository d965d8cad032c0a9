#include "net/sha256_many.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PLIMO_SHA256_X16 1
// GCC 12 flags its own AVX-512 intrinsics (_mm512_undefined) as uninitialised.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#endif

namespace plimo::net {

#ifdef PLIMO_SHA256_X16
namespace {

constexpr size_t kLanes = 16;
// Fewer messages than this are cheaper one by one than in a group of 16 that
// carries copies of them in the spare lanes.
constexpr size_t kMinGroup = 8;

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#define PLIMO_X16 __attribute__((target("avx512f,avx512bw")))

// Sixteen rows of sixteen 32-bit words become sixteen columns: r[j] then
// holds word j of every message, message i in lane i.
PLIMO_X16 inline void transpose(__m512i r[16]) {
    __m512i t[16];
    for (int i = 0; i < 16; i += 2) {
        t[i] = _mm512_unpacklo_epi32(r[i], r[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi32(r[i], r[i + 1]);
    }
    for (int i = 0; i < 16; i += 4) {
        r[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
        r[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
        r[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
        r[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    for (int i = 0; i < 4; ++i) {
        t[i] = _mm512_shuffle_i32x4(r[i], r[i + 4], 0x88);
        t[i + 4] = _mm512_shuffle_i32x4(r[i], r[i + 4], 0xdd);
        t[i + 8] = _mm512_shuffle_i32x4(r[i + 8], r[i + 12], 0x88);
        t[i + 12] = _mm512_shuffle_i32x4(r[i + 8], r[i + 12], 0xdd);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm512_shuffle_i32x4(t[i], t[i + 8], 0x88);
        r[i + 8] = _mm512_shuffle_i32x4(t[i], t[i + 8], 0xdd);
        r[i + 4] = _mm512_shuffle_i32x4(t[i + 4], t[i + 12], 0x88);
        r[i + 12] = _mm512_shuffle_i32x4(t[i + 4], t[i + 12], 0xdd);
    }
}

// One 64-byte block at `offset` of each of the 16 messages.
PLIMO_X16 void compress(__m512i state[8], const uint8_t* const block[kLanes], size_t offset) {
    const __m512i bigEndian = _mm512_set4_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203);
    __m512i w[16];
    for (size_t i = 0; i < kLanes; ++i) {
        w[i] = _mm512_loadu_si512(block[i] + offset);
    }
    transpose(w);
    for (auto& word : w) {
        word = _mm512_shuffle_epi8(word, bigEndian);
    }
    __m512i a = state[0], b = state[1], c = state[2], d = state[3];
    __m512i e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
        __m512i wt = w[t & 15];
        if (t >= 16) {
            const __m512i w15 = w[(t - 15) & 15];
            const __m512i w2 = w[(t - 2) & 15];
            // 0x96: a ^ b ^ c
            const __m512i s0 =
                _mm512_ternarylogic_epi32(_mm512_ror_epi32(w15, 7), _mm512_ror_epi32(w15, 18),
                                          _mm512_srli_epi32(w15, 3), 0x96);
            const __m512i s1 =
                _mm512_ternarylogic_epi32(_mm512_ror_epi32(w2, 17), _mm512_ror_epi32(w2, 19),
                                          _mm512_srli_epi32(w2, 10), 0x96);
            wt = _mm512_add_epi32(_mm512_add_epi32(wt, s0), _mm512_add_epi32(w[(t - 7) & 15], s1));
            w[t & 15] = wt;
        }
        const __m512i sum1 = _mm512_ternarylogic_epi32(
            _mm512_ror_epi32(e, 6), _mm512_ror_epi32(e, 11), _mm512_ror_epi32(e, 25), 0x96);
        const __m512i choose = _mm512_ternarylogic_epi32(e, f, g, 0xca);  // e ? f : g
        const __m512i t1 = _mm512_add_epi32(
            _mm512_add_epi32(h, sum1),
            _mm512_add_epi32(choose, _mm512_add_epi32(wt, _mm512_set1_epi32(kRound[t]))));
        const __m512i sum0 = _mm512_ternarylogic_epi32(
            _mm512_ror_epi32(a, 2), _mm512_ror_epi32(a, 13), _mm512_ror_epi32(a, 22), 0x96);
        const __m512i majority = _mm512_ternarylogic_epi32(a, b, c, 0xe8);
        h = g;
        g = f;
        f = e;
        e = _mm512_add_epi32(d, t1);
        d = c;
        c = b;
        b = a;
        a = _mm512_add_epi32(t1, _mm512_add_epi32(sum0, majority));
    }
    state[0] = _mm512_add_epi32(state[0], a);
    state[1] = _mm512_add_epi32(state[1], b);
    state[2] = _mm512_add_epi32(state[2], c);
    state[3] = _mm512_add_epi32(state[3], d);
    state[4] = _mm512_add_epi32(state[4], e);
    state[5] = _mm512_add_epi32(state[5], f);
    state[6] = _mm512_add_epi32(state[6], g);
    state[7] = _mm512_add_epi32(state[7], h);
}

// Sixteen messages of `size` bytes each.
PLIMO_X16 void hash16(const uint8_t* const messages[kLanes], size_t size, Sha256::Digest* out) {
    __m512i state[8];
    for (int i = 0; i < 8; ++i) {
        state[i] = _mm512_set1_epi32(static_cast<int>(kInitial[i]));
    }
    const size_t whole = size / 64 * 64;
    for (size_t offset = 0; offset < whole; offset += 64) {
        compress(state, messages, offset);
    }
    // The padding: the tail of each message, 0x80, zeros, the length in bits.
    const size_t tail = size - whole;
    const size_t padded = tail + 9 <= 64 ? 64 : 128;
    alignas(64) uint8_t last[kLanes][128];
    const uint64_t bits = static_cast<uint64_t>(size) * 8;
    for (size_t i = 0; i < kLanes; ++i) {
        std::fill(last[i], last[i] + padded, uint8_t{0});
        std::copy(messages[i] + whole, messages[i] + size, last[i]);
        last[i][tail] = 0x80;
        for (int k = 0; k < 8; ++k) {
            last[i][padded - 1 - k] = static_cast<uint8_t>(bits >> (8 * k));
        }
    }
    const uint8_t* lastBlocks[kLanes];
    for (size_t i = 0; i < kLanes; ++i) {
        lastBlocks[i] = last[i];
    }
    for (size_t offset = 0; offset < padded; offset += 64) {
        compress(state, lastBlocks, offset);
    }
    alignas(64) uint32_t words[8][kLanes];
    for (int i = 0; i < 8; ++i) {
        _mm512_store_si512(words[i], state[i]);
    }
    for (size_t lane = 0; lane < kLanes; ++lane) {
        for (int i = 0; i < 8; ++i) {
            const uint32_t v = words[i][lane];
            out[lane][4 * i] = static_cast<uint8_t>(v >> 24);
            out[lane][4 * i + 1] = static_cast<uint8_t>(v >> 16);
            out[lane][4 * i + 2] = static_cast<uint8_t>(v >> 8);
            out[lane][4 * i + 3] = static_cast<uint8_t>(v);
        }
    }
}

bool haveLanes() {
    static const bool have =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return have;
}

}  // namespace
#endif

bool sha256ManyIsVectorised() {
#ifdef PLIMO_SHA256_X16
    return haveLanes();
#else
    return false;
#endif
}

void sha256Many(const uint8_t* const* messages, size_t count, size_t size, Sha256::Digest* out) {
    size_t done = 0;
#ifdef PLIMO_SHA256_X16
    if (haveLanes()) {
        while (count - done >= kMinGroup) {
            const size_t group = std::min(kLanes, count - done);
            const uint8_t* lanes[kLanes];
            Sha256::Digest digests[kLanes];
            for (size_t i = 0; i < kLanes; ++i) {
                lanes[i] = messages[done + std::min(i, group - 1)];
            }
            hash16(lanes, size, digests);
            std::copy(digests, digests + group, out + done);
            done += group;
        }
    }
#endif
    for (; done < count; ++done) {
        out[done] = Sha256::of(messages[done], size);
    }
}

}  // namespace plimo::net
