/*
 * Reads a port block, which is a four-byte little-endian payload length followed by the payload
 * bytes.
 */
#include "core_ffi/port_block.h"

#include <cstring>

namespace PortBlock {

uint32_t payloadLength(const void* block) {
    unsigned char head[4];
    // Copying the bytes avoids an unaligned read; head bytes 10 00 00 00 give a length of 16.
    std::memcpy(head, block, sizeof head);
    return static_cast<uint32_t>(head[0]) | (static_cast<uint32_t>(head[1]) << 8) |
           (static_cast<uint32_t>(head[2]) << 16) | (static_cast<uint32_t>(head[3]) << 24);
}

const unsigned char* payload(const void* block) {
    return static_cast<const unsigned char*>(block) + 4;
}

}  // namespace PortBlock
