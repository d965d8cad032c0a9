/*
 * Writes and reads the big-endian frame layout. encodeMessage sizes a protobuf Frame, takes a
 * pooled buffer and fills its header and body. Data headers are written in place into a caller's
 * buffer and parsed back by fixed byte offsets, with the digest only on last frames.
 */
#include "net/frame_codec.h"

#include <cstring>

namespace plimo::net {

namespace {

// Most significant byte first: 0x01020304 is written as 01 02 03 04.
void putU32(uint8_t* p, uint32_t v) {
    for (int i = 3; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

void putU64(uint8_t* p, uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

uint64_t getU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

}  // namespace

// Also used for the 4-byte run field of a data header, which is big-endian too.
uint32_t readLength(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// ByteSizeLong caches the sizes that SerializeWithCachedSizesToArray then relies on, so it must
// come first and the frame must not change in between.
Bytes encodeMessage(const peer::Frame& frame) {
    size_t size = frame.ByteSizeLong();
    Bytes out = BufferPool::shared().take(kLengthSize + 1 + size);
    writeMessageHeader(out.data(), size);
    frame.SerializeWithCachedSizesToArray(out.data() + kLengthSize + 1);
    return out;
}

// The length counts the kind byte: a 50-byte message gets length 51 and a 56-byte frame.
void writeMessageHeader(uint8_t* frame, size_t messageSize) {
    putU32(frame, static_cast<uint32_t>(1 + messageSize));
    frame[kLengthSize] = static_cast<uint8_t>(FrameKind::Message);
}

// The length prefix excludes itself: a non-last frame with 100 payload bytes gets length 30 + 100
// = 130.
void writeDataFrameHeader(uint8_t* frame, const DataHeader& h, size_t payloadSize) {
    size_t body = dataHeaderSize(h.last) + payloadSize;
    putU32(frame, static_cast<uint32_t>(body));
    uint8_t* p = frame + kLengthSize;
    p[0] = static_cast<uint8_t>(FrameKind::Data);
    putU64(p + 1, h.transferId);
    putU64(p + 9, h.fileId);
    putU64(p + 17, h.offset);
    putU32(p + 25, h.run);
    p[29] = h.last ? kDataFlagLast : 0;
    if (h.last) {
        std::memcpy(p + kDataFixedSize, h.digest.data(), h.digest.size());
    }
}

std::optional<DataHeader> parseDataHeader(const uint8_t* body, size_t size, size_t& payloadOffset) {
    // The fixed part is checked before any field is read, and the digest's extent only after the
    // last flag is known.
    if (size < kDataFixedSize || body[0] != static_cast<uint8_t>(FrameKind::Data)) {
        return std::nullopt;
    }
    DataHeader h;
    h.transferId = getU64(body + 1);
    h.fileId = getU64(body + 9);
    h.offset = getU64(body + 17);
    h.run = readLength(body + 25);
    uint8_t flags = body[29];
    // Any flag bit other than the last flag makes the header malformed.
    if ((flags & ~kDataFlagLast) != 0) {
        return std::nullopt;
    }
    h.last = (flags & kDataFlagLast) != 0;
    payloadOffset = dataHeaderSize(h.last);
    if (size < payloadOffset) {
        return std::nullopt;
    }
    if (h.last) {
        std::memcpy(h.digest.data(), body + kDataFixedSize, h.digest.size());
    }
    return h;
}

// Rejects an empty body or one of the wrong kind before handing the rest to protobuf.
bool parseMessage(const uint8_t* body, size_t size, peer::Frame& out) {
    if (size < 1 || body[0] != static_cast<uint8_t>(FrameKind::Message)) {
        return false;
    }
    return out.ParseFromArray(body + 1, static_cast<int>(size - 1));
}

}  // namespace plimo::net
