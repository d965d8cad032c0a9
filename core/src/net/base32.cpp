/*
 * Encodes bytes five bits at a time, most significant first, into a 32-symbol lowercase alphabet.
 * Decoding reverses this and rejects any text the encoder could not have produced.
 */
#include "net/base32.h"

namespace plimo::net {

namespace {

constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";

int valueOf(char c) {
    if (c >= 'a' && c <= 'z') {
        return c - 'a';
    }
    if (c >= '2' && c <= '7') {
        return c - '2' + 26;
    }
    return -1;
}

}  // namespace

std::string toBase32(const uint8_t* data, size_t size) {
    std::string out;
    // One symbol per five bits, rounded up: 3 bytes (24 bits) give 5 symbols.
    out.reserve((size * 8 + 4) / 5);
    uint32_t buffer = 0;
    int bits = 0;
    for (size_t i = 0; i < size; ++i) {
        buffer = (buffer << 8) | data[i];
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            // Only the low `bits` + 5 bits of the buffer are used, so high bits lost as the 32-bit
            // buffer shifts left do no harm.
            out.push_back(kAlphabet[(buffer >> bits) & 0x1f]);
        }
    }
    if (bits > 0) {
        // The leftover bits are padded with zeros on the right, the only padding fromBase32
        // accepts.
        out.push_back(kAlphabet[(buffer << (5 - bits)) & 0x1f]);
    }
    return out;
}

std::optional<std::vector<uint8_t>> fromBase32(const std::string& text) {
    // Lengths 1, 3 and 6 (mod 8) never come out of whole bytes.
    const size_t rest = text.size() % 8;
    if (rest == 1 || rest == 3 || rest == 6) {
        return std::nullopt;
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() * 5 / 8);
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = valueOf(c);
        if (v < 0) {
            return std::nullopt;
        }
        buffer = (buffer << 5) | static_cast<uint32_t>(v);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(buffer >> bits));
        }
    }
    // The fewer than 8 bits left over must be that zero padding. For example, 2 symbols carry 10
    // bits: one byte plus 2 bits that must be zero.
    if ((buffer & ((1u << bits) - 1)) != 0) {
        return std::nullopt;
    }
    return out;
}

}  // namespace plimo::net
