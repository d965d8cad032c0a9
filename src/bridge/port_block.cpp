/*
 * Reads the length head of a core block and digs a single bytes field out of raw protobuf wire
 * data without parsing the whole message.
 */
#include "bridge/port_block.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstring>

namespace PortBlock {

uint32_t payloadLength(const void* block) {
    unsigned char head[4];
    // Copied out byte by byte, then assembled low byte first, so the result depends on neither
    // host byte order nor alignment; head 10 00 00 00 gives 16.
    std::memcpy(head, block, sizeof head);
    return static_cast<uint32_t>(head[0]) | (static_cast<uint32_t>(head[1]) << 8) |
           (static_cast<uint32_t>(head[2]) << 16) | (static_cast<uint32_t>(head[3]) << 24);
}

const unsigned char* payload(const void* block) {
    return static_cast<const unsigned char*>(block) + 4;
}

std::optional<std::string> readTopLevelBytesField(const unsigned char* data, uint32_t length,
                                                  int fieldNumber) {
    using google::protobuf::internal::WireFormatLite;
    // The limit also keeps the length within the int range the stream takes.
    if (data == nullptr || length > kMaxPayloadLength) {
        return std::nullopt;
    }
    google::protobuf::io::CodedInputStream input(data, static_cast<int>(length));
    std::optional<std::string> found;
    while (const uint32_t tag = input.ReadTag()) {
        if (WireFormatLite::GetTagFieldNumber(tag) == fieldNumber &&
            WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
            std::string value;
            if (!WireFormatLite::ReadBytes(&input, &value)) {
                break;
            }
            // A later match overwrites an earlier one, and a read that breaks keeps what was found
            // before it.
            found = std::move(value);
        } else if (!WireFormatLite::SkipField(&input, tag)) {
            break;
        }
    }
    return found;
}

}  // namespace PortBlock
