// Decodes a block as the core posts it (length, then payload) into a reply and
// into an event, as the application's port listeners do.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "bridge/port_block.h"
#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

template <class Message>
void decode(const std::vector<unsigned char>& block) {
    Message message;
    const auto failure = PortBlock::parseInto(block.data(), message);
    if (!failure) {
        // What parsed serialises back into something that parses the same.
        Message again;
        require(again.ParseFromString(message.SerializeAsString()));
    } else {
        require(!failure->empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Parse failures are the point here; protobuf would log every one.
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The core always writes the true length; a block claiming more than the
    // limit must be refused without reading the payload.
    std::vector<unsigned char> block(4 + size);
    const uint32_t length = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) {
        block[i] = static_cast<unsigned char>(length >> (8 * i));
    }
    if (size > 0) {
        std::memcpy(block.data() + 4, data, size);
    }
    require(PortBlock::payloadLength(block.data()) == length);
    decode<core2app::FFIResponse>(block);
    decode<core2app::Event>(block);

    std::vector<unsigned char> oversized(4);
    const uint32_t huge = PortBlock::kMaxPayloadLength + 1 + (size > 0 ? data[0] : 0);
    for (int i = 0; i < 4; ++i) {
        oversized[i] = static_cast<unsigned char>(huge >> (8 * i));
    }
    core2app::FFIResponse response;
    require(PortBlock::parseInto(oversized.data(), response).has_value());
    return 0;
}
