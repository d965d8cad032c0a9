// Byte-exact wire vectors for the fields whose numbers are easy to get wrong,
// and how readers see odd or broken input.

#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core2app/entity/device.pb.h"
#include "core2app/entity/others.pb.h"
#include "core2app/entity/record.pb.h"
#include "core2app/entity/transfer_model.pb.h"
#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"

using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;

namespace {

// Writes each byte as two lowercase hex digits and puts spaces between bytes, e.g. bytes 0x10 0x14
// give "10 14", which is the format of every expected vector.
std::string hex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : bytes) {
        if (!out.empty())
            out += ' ';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

// Reads two hex digits every three characters, so it expects the exact layout hex() writes ("xx xx
// ..."); "0a 05 61" gives three bytes, and empty text gives an empty string.
std::string unhex(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i += 3) {
        out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    }
    return out;
}

// One test vector: a description for the failure trace, a factory that builds the message, and the
// exact bytes it must serialise to.
struct WireVector {
    const char* what;
    std::function<std::unique_ptr<Message>()> build;
    const char* bytes;
};

// Wraps a fill function written for the concrete message type into a factory returning the base
// Message; M is given explicitly so the generic lambdas in the table convert to
// std::function<void(M&)>.
template <class M>
std::function<std::unique_ptr<Message>()> make(std::function<void(M&)> fill) {
    return [fill] {
        // Every call builds a fresh message, so each test run starts from an empty one.
        auto message = std::make_unique<M>();
        fill(*message);
        return std::unique_ptr<Message>(std::move(message));
    };
}

const std::vector<WireVector>& wireVectors() {
    using namespace core2app;
    using namespace core2app_entity;
    // Built once on first use; the parameterised suite below reads its size when the tests are
    // registered, and each test then indexes into the same table.
    static const std::vector<WireVector> vectors = {
        {"first record page carries only pageSize 20",
         make<Request_PagePullReceiveRecords>([](auto& m) { m.set_pagesize(20); }), "10 14"},
        {"getLocalDeviceInfo request under 100",
         make<FFIRequest>([](auto& m) { m.mutable_getlocaldeviceinfo(); }), "a2 06 00"},
        {"getLocalDeviceInfo reply under 101",
         make<FFIResponse>([](auto& m) { m.mutable_getlocaldeviceinfo(); }), "aa 06 00"},
        {"pageTransferItems request under 358",
         make<FFIRequest>([](auto& m) { m.mutable_pagetransferitems()->set_offset(1); }),
         "b2 16 02 20 01"},
        {"sendClipboardText under 401",
         make<FFIRequest>([](auto& m) { m.mutable_sendclipboardtext()->set_text("x"); }),
         "8a 19 03 12 01 78"},
        {"reply metadata", make<FFIResponse>([](auto& m) {
             m.set_requestid("r");
             m.mutable_metadata()->set_errcode(PARAM_ERROR);
             m.mutable_metadata()->set_errinfo("e");
         }),
         "0a 01 72 12 05 08 02 12 01 65"},
        {"logMessage under 1010000",
         make<Event>([](auto& m) { m.mutable_logmessage()->set_level(LOG_LEVEL_WARN); }),
         "82 95 ed 03 02 08 03"},
        {"rrUnknownEvent under 20000, empty payload",
         make<Event>([](auto& m) { m.mutable_rrunknownevent(); }), "82 e2 09 00"},
        {"receivedRecordChanged under 10004 with progress", make<Event>([](auto& m) {
             m.set_eventtype(EVENT_TYPE_FIREANDFORGET);
             auto* changed = m.mutable_receivedrecordchanged();
             changed->set_transferid(5);
             changed->mutable_runtimeprogress()->set_transferspeed(9);
         }),
         "10 01 a2 f1 04 06 08 05 12 02 20 09"},
        {"start parameters", make<InitCoreParams>([](auto& m) {
             m.set_eventport(3);
             m.set_deviceplatform(PLATFORM_MACOS);
             m.set_enableapplogpush(true);
             m.set_mdnsmode(MDNS_MODE_APP);
         }),
         "10 03 b0 06 04 90 19 01 a8 1f 02"},
        {"record fields of its own side", make<ReceiveRecord>([](auto& m) {
             m.set_directorycount(1);
             (*m.mutable_receiverfilecontext()->mutable_fileinfomap())[7].set_fileid(7);
             m.set_receiverdeleteflag(RECEIVER_DELETE_FLAG_DELETED);
         }),
         "88 01 01 9a 03 08 0a 06 08 07 12 02 08 07 a0 03 02"},
        {"batch reply map keyed by transfer id", make<Response_BatchGetSendRecords>([](auto& m) {
             (*m.mutable_sendrecords())[7].set_transferid(7);
         }),
         "0a 06 08 07 12 02 08 07"},
        {"file node skips field 6", make<TransferItemFileNode>([](auto& m) {
             m.mutable_judgmentmodifiedcontext()->set_modifiedunixnano(-1);
             m.set_previewpath("p");
         }),
         "2a 0b 08 ff ff ff ff ff ff ff ff ff 01 3a 01 70"},
        {"resource file ids packed", make<TransferItemDetail>([](auto& m) {
             m.add_resourcefileids(1);
             m.add_resourcefileids(300);
         }),
         "6a 03 01 ac 02"},
        {"batch transfer ids packed", make<Request_BatchGetReceiveRecords>([](auto& m) {
             m.add_transferids(1);
             m.add_transferids(2);
         }),
         "0a 02 01 02"},
        {"file item without cover carries fields 1 and 2 only", make<WaitSendItem>([](auto& m) {
             m.set_itemtype(WAIT_SEND_ITEM_TYPE_FILE);
             m.mutable_file()->set_absolutefilepath("a");
         }),
         "08 01 12 03 0a 01 61"},
        {"media resource with unknown MIME type leaves it off",
         make<WaitSendMediaResource>([](auto& m) {
             m.set_absolutefilepath("a");
             m.set_role(TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_VIDEO);
             // The vector expects an empty MIME type to add nothing to the output, the same as
             // never setting it.
             m.set_mimetype("");
         }),
         "0a 01 61 10 04"},
        {"device table entry", make<DeviceInfo>([](auto& m) {
             m.set_connectionstatus(CONNECTION_STATUS_DISCONNECTED);
             m.set_lastconnectedtime(1);
         }),
         "38 02 40 01"},
    };
    return vectors;
}

class WireFormat : public testing::TestWithParam<size_t> {};

// Names each instance by its index, since the descriptions contain spaces and cannot serve as test
// names.
std::string vectorName(const testing::TestParamInfo<size_t>& info) {
    return "vector" + std::to_string(info.param);
}

}  // namespace

TEST_P(WireFormat, SerialisesToTheExpectedBytesAndBack) {
    const WireVector& vector = wireVectors()[GetParam()];
    // Attaches the vector's description to any failure below, as the test name holds only the
    // index.
    SCOPED_TRACE(vector.what);
    const std::unique_ptr<Message> message = vector.build();
    // Compared as hex text so a mismatch prints both sides in the same readable form as the table.
    EXPECT_EQ(hex(message->SerializeAsString()), vector.bytes);

    // New() gives an empty message of the same concrete type, so the expected bytes are parsed as
    // the type that produced them.
    std::unique_ptr<Message> parsed(message->New());
    ASSERT_TRUE(parsed->ParseFromString(unhex(vector.bytes)));
    // The round trip also catches bytes that parse into a different member or leave a field out,
    // even when the serialised bytes matched.
    EXPECT_TRUE(MessageDifferencer::Equals(*message, *parsed));
}

INSTANTIATE_TEST_SUITE_P(Vectors, WireFormat, testing::Range<size_t>(0, wireVectors().size()),
                         vectorName);

TEST(WireFormat, MalformedBytesFailToParse) {
    const std::vector<std::pair<const char*, const char*>> broken = {
        {"length beyond the end", "0a 05 61"},
        {"field number 0", "00 01"},
        {"wire type 7", "0f"},
        {"varint cut off", "08 ff"},
        {"requestId not UTF-8", "0a 02 ff fe"},
        {"end-group without start", "0c"},
    };
    // Each broken input must fail both the reply envelope and the event envelope.
    for (const auto& [what, bytes] : broken) {
        core2app::FFIResponse reply;
        EXPECT_FALSE(reply.ParseFromString(unhex(bytes))) << what;
        core2app::Event event;
        EXPECT_FALSE(event.ParseFromString(unhex(bytes))) << what;
    }
    // A broken payload inside a known member fails the whole envelope.
    core2app::FFIResponse reply;
    // The outer length fits, but the member's payload is itself cut short, so the error comes from
    // the nested parse.
    EXPECT_FALSE(reply.ParseFromString(unhex("aa 06 03 0a 05 61")));
    core2app::Event event;
    EXPECT_FALSE(event.ParseFromString(unhex("92 f1 04 03 08 ff ff")));
}

// These are the bytes of the getLocalDeviceInfo request; number 100 is not a member of the reply
// envelope (its reply is 101), so parsing succeeds and keeps the field as one unknown field.
TEST(WireFormat, ReplyMemberUnderRequestNumberIsUnknownAndIgnored) {
    core2app::FFIResponse reply;
    ASSERT_TRUE(reply.ParseFromString(unhex("a2 06 00")));
    EXPECT_EQ(reply.response_case(), core2app::FFIResponse::RESPONSE_NOT_SET);
    EXPECT_FALSE(reply.has_getlocaldeviceinfo());
    EXPECT_EQ(reply.GetReflection()->GetUnknownFields(reply).field_count(), 1);
    // Without metadata the outcome reads OK.
    EXPECT_FALSE(reply.has_metadata());
    EXPECT_EQ(reply.metadata().errcode(), core2app::OK);
}

// Joining two serialised events merges them on parse, and a later member of the same oneof
// replaces the earlier one, so the order of the two pieces decides the case.
TEST(WireFormat, FireforgetCaseFollowsTheLastMemberRead) {
    core2app::Event first;
    first.mutable_newreceivedrecord()->set_transferid(1);
    core2app::Event second;
    second.mutable_logmessage()->set_message("m");
    core2app::Event rr;
    rr.mutable_rrunknownevent();

    core2app::Event event;
    ASSERT_TRUE(event.ParseFromString(first.SerializeAsString() + second.SerializeAsString()));
    EXPECT_EQ(event.fireforget_case(), core2app::Event::kLogMessage);
    EXPECT_EQ(event.logmessage().message(), "m");

    ASSERT_TRUE(event.ParseFromString(second.SerializeAsString() + first.SerializeAsString()));
    EXPECT_EQ(event.fireforget_case(), core2app::Event::kNewReceivedRecord);

    // ParseFromString clears the message first, so nothing of the earlier parse is left; the
    // member sits in the other oneof, so fireforget reads as not set.
    ASSERT_TRUE(event.ParseFromString(rr.SerializeAsString()));
    EXPECT_EQ(event.fireforget_case(), core2app::Event::FIREFORGET_NOT_SET);
    EXPECT_TRUE(event.has_rrunknownevent());
}

// The same values as the packed vector (1 and 300), here written one element per tag; the reader
// must accept both forms.
TEST(WireFormat, UnpackedResourceIdsReadLikePackedOnes) {
    core2app::TransferItemDetail unpacked;
    ASSERT_TRUE(unpacked.ParseFromString(unhex("68 01 68 ac 02")));
    ASSERT_EQ(unpacked.resourcefileids_size(), 2);
    EXPECT_EQ(unpacked.resourcefileids(0), 1u);
    EXPECT_EQ(unpacked.resourcefileids(1), 300u);
}

// Reading an unset sub-message returns an empty default and, as the second has_ check shows, does
// not make it present.
TEST(WireFormat, AbsentSubMessagesReadEmptyWithoutBecomingPresent) {
    core2app::Event event;
    ASSERT_TRUE(event.ParseFromString(unhex("a2 f1 04 02 08 05")));
    const auto& changed = event.receivedrecordchanged();
    EXPECT_EQ(changed.transferid(), 5u);
    EXPECT_FALSE(changed.has_runtimeprogress());
    EXPECT_EQ(changed.runtimeprogress().transferredsize(), 0u);
    EXPECT_FALSE(changed.has_runtimeprogress());

    // The node type field and the oneof member are separate: the type says FILE while the bytes
    // carry an empty dirNode, and the empty payload still makes dirNode present.
    core2app_entity::TransferItemNode node;
    ASSERT_TRUE(node.ParseFromString(unhex("08 01 1a 00")));
    EXPECT_EQ(node.transferitemnodetype(), core2app_entity::TRANSFER_ITEM_NODE_TYPE_FILE);
    EXPECT_FALSE(node.has_filenode());
    EXPECT_TRUE(node.has_dirnode());
}
