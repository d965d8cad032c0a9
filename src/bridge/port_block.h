#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A block posted by the core: a 32-bit little-endian length N, then N payload bytes.
namespace PortBlock {

// The largest payload accepted; a longer length marks a corrupt block.
inline constexpr uint32_t kMaxPayloadLength = 256u * 1024u * 1024u;

// The payload length stored at the head of the block.
uint32_t payloadLength(const void* block);

// Pointer to the payload bytes.
const unsigned char* payload(const void* block);

// The last length-delimited field `fieldNumber` at the top level of `data`, read
// straight from the wire format so that it is found even when the message as a
// whole does not parse (a bad string elsewhere, a cut-off tail). None when the
// bytes end or break before any such field.
std::optional<std::string> readTopLevelBytesField(const unsigned char* data, uint32_t length,
                                                  int fieldNumber);

// Parses the payload of `block` into `message`; the reason when it fails.
template <class Message>
std::optional<std::string> parseInto(const void* block, Message& message) {
    const uint32_t length = payloadLength(block);
    if (length > kMaxPayloadLength) {
        return "payload length " + std::to_string(length) + " exceeds the limit";
    }
    if (!message.ParseFromArray(payload(block), static_cast<int>(length))) {
        return "cannot parse " + message.GetTypeName() + " from " + std::to_string(length) +
               " bytes";
    }
    return std::nullopt;
}

}  // namespace PortBlock
