/*
 * Pulls single fields out of protobuf wire bytes without a schema, walking tags with
 * CodedInputStream and skipping each field it does not want. requestIdOf stops at the first
 * length-delimited field 1; portsOf reads varint fields 1 and 2 through to the end. Both give up
 * quietly on bad bytes, returning what they have found so far.
 */
#include "runtime/request_id.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

namespace plimo::runtime {

// Example: bytes 0A 03 61 62 63 give tag 10 (field 1, wire type 2) and return "abc"; a varint
// field 1 (tag 8) has the wrong wire type and is skipped.
std::string requestIdOf(const std::string& bytes) {
    using google::protobuf::internal::WireFormatLite;
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 static_cast<int>(bytes.size()));
    for (;;) {
        const uint32_t tag = input.ReadTag();
        // ReadTag gives 0 both at the end of input and on an unreadable tag, so either case yields
        // an empty id.
        if (tag == 0) {
            return {};
        }
        if (WireFormatLite::GetTagFieldNumber(tag) == 1 &&
            WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_LENGTH_DELIMITED) {
            std::string id;
            if (!WireFormatLite::ReadString(&input, &id)) {
                return {};
            }
            return id;
        }
        if (!WireFormatLite::SkipField(&input, tag)) {
            return {};
        }
    }
}

RawPorts portsOf(const std::string& bytes) {
    using google::protobuf::internal::WireFormatLite;
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 static_cast<int>(bytes.size()));
    RawPorts ports;
    for (;;) {
        const uint32_t tag = input.ReadTag();
        if (tag == 0) {
            return ports;
        }
        const int field = WireFormatLite::GetTagFieldNumber(tag);
        // A field 1 or 2 that appears more than once overwrites the earlier value, so the last one
        // read wins.
        if ((field == 1 || field == 2) &&
            WireFormatLite::GetTagWireType(tag) == WireFormatLite::WIRETYPE_VARINT) {
            uint64_t value = 0;
            // A truncated varint ends the walk but keeps any port already found.
            if (!input.ReadVarint64(&value)) {
                return ports;
            }
            (field == 1 ? ports.reply : ports.event) = static_cast<int64_t>(value);
        } else if (!WireFormatLite::SkipField(&input, tag)) {
            return ports;
        }
    }
}

}  // namespace plimo::runtime
