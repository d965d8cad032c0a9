// Protocol buffer encoding written by hand, for messages with many entries
// that would otherwise be built as objects only to be serialised. Fields
// equal to their default are left out and fields come in number order, as
// the generated serialisation does, so the bytes are the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace plimo::net::wire {

inline constexpr uint32_t kVarint = 0;
inline constexpr uint32_t kLengthDelimited = 2;

inline size_t varintSize(uint64_t v) {
    size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Signed fields (int32 and int64 alike) travel as their 64-bit two's complement.
inline uint64_t signedVarint(int64_t v) {
    return static_cast<uint64_t>(v);
}

inline size_t tagSize(uint32_t field) {
    return varintSize(uint64_t{field} << 3);
}

// A field with `length` bytes of content (a string, bytes, message or packed list).
inline size_t lengthField(uint32_t field, size_t length) {
    return tagSize(field) + varintSize(length) + length;
}

inline size_t varintField(uint32_t field, uint64_t v) {
    return v == 0 ? 0 : tagSize(field) + varintSize(v);
}

inline size_t bytesField(uint32_t field, std::string_view s) {
    return s.empty() ? 0 : lengthField(field, s.size());
}

class Writer {
public:
    explicit Writer(uint8_t* at) : at_(at) {}

    void varintField(uint32_t field, uint64_t v) {
        if (v != 0) {
            tag(field, kVarint);
            varint(v);
        }
    }
    void bytesField(uint32_t field, std::string_view s) {
        if (!s.empty()) {
            lengthHeader(field, s.size());
            raw(s);
        }
    }
    // Every element of a repeated string field, also an empty one.
    void repeatedBytes(uint32_t field, std::string_view s) {
        lengthHeader(field, s.size());
        raw(s);
    }
    // Followed by `length` bytes of content.
    void lengthHeader(uint32_t field, size_t length) {
        tag(field, kLengthDelimited);
        varint(length);
    }
    void varint(uint64_t v) {
        while (v >= 0x80) {
            *at_++ = static_cast<uint8_t>(v | 0x80);
            v >>= 7;
        }
        *at_++ = static_cast<uint8_t>(v);
    }
    void raw(std::string_view s) {
        if (!s.empty()) {
            std::memcpy(at_, s.data(), s.size());
            at_ += s.size();
        }
    }
    uint8_t* at() const { return at_; }

private:
    void tag(uint32_t field, uint32_t type) { varint((uint64_t{field} << 3) | type); }

    uint8_t* at_;
};

}  // namespace plimo::net::wire
