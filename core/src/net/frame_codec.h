// Framing of the peer protocol: uint32 big-endian body length, then the body,
// whose first byte is the kind. Message bodies carry a serialised
// plimo.peer.Frame; data bodies carry a fixed header and file bytes:
//   kind(1) transferId(8) fileId(8) offset(8) run(4) flags(1) [digest(16) if last] bytes
// The digest of the last frame is the file's chunked digest (chunked_digest.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/byte_buffer.h"
#include "net/chunked_digest.h"
#include "peer.pb.h"

namespace plimo::net {

enum class FrameKind : uint8_t { Message = 1, Data = 2 };

inline constexpr size_t kLengthSize = 4;
inline constexpr size_t kDataFixedSize = 1 + 8 + 8 + 8 + 4 + 1;
inline constexpr uint8_t kDataFlagLast = 0x01;

struct DataHeader {
    uint64_t transferId = 0;
    uint64_t fileId = 0;
    uint64_t offset = 0;
    uint32_t run = 0;
    bool last = false;
    FileDigest digest{};
};

inline size_t dataHeaderSize(bool last) {
    return kDataFixedSize + (last ? sizeof(FileDigest) : 0);
}

// A whole frame (length prefix included) ready to write.
Bytes encodeMessage(const peer::Frame& frame);
// Writes the length prefix and kind of a frame holding a serialised Frame of
// `messageSize` bytes, which follow at frame + kLengthSize + 1.
void writeMessageHeader(uint8_t* frame, size_t messageSize);
// The size of the message an encodeMessage frame holds.
inline size_t encodedMessageSize(const Bytes& frame) {
    return frame.size() - kLengthSize - 1;
}

// Writes the length prefix and the data header at the start of `frame`, which
// must be kLengthSize + dataHeaderSize(h.last) + payloadSize bytes long.
void writeDataFrameHeader(uint8_t* frame, const DataHeader& h, size_t payloadSize);

uint32_t readLength(const uint8_t* p);

// Parses the header of a data body; nullopt when it is malformed.
// `payloadOffset` is where the file bytes start within the body.
std::optional<DataHeader> parseDataHeader(const uint8_t* body, size_t size, size_t& payloadOffset);

bool parseMessage(const uint8_t* body, size_t size, peer::Frame& out);

}  // namespace plimo::net
