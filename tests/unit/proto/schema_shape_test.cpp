// The shape of the core message schema: files, counts, envelope members and
// their wire numbers.

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>

#include <string>
#include <vector>

#include "core2app/entity/device.pb.h"
#include "core2app/entity/others.pb.h"
#include "core2app/entity/record.pb.h"
#include "core2app/entity/transfer_model.pb.h"
#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;

namespace {

// The same six files that the listing test walks, in the same order; the first test checks names
// and packages by index against this order.
std::vector<const FileDescriptor*> schemaFiles() {
    return {
        core2app::FFIRequest::descriptor()->file(),
        core2app::Event::descriptor()->file(),
        core2app_entity::DeviceInfo::descriptor()->file(),
        core2app_entity::WaitSendItem::descriptor()->file(),
        core2app_entity::ReceiveRecord::descriptor()->file(),
        core2app_entity::TransferItemContext::descriptor()->file(),
    };
}

// One request/reply pair of the FFI envelopes, looked up by field name in both FFIRequest and
// FFIResponse.
struct Member {
    const char* name;
    int requestNumber;  // 0: no request member
    int replyNumber;    // 0: no reply member
    const char* requestType;
    const char* replyType;
};

// Request and reply members by name. Only getLocalDeviceInfo answers under
// another number; getLocalAppSetting has no reply.
const std::vector<Member> kMembers = {
    {"getLocalDeviceInfo", 100, 101, "EmptyRequest", "Response_GetLocalDeviceInfo"},
    {"getLocalAppSetting", 101, 0, "EmptyRequest", ""},
    {"getAppSetting", 102, 102, "EmptyRequest", "Response_GetAppSetting"},
    {"updateDeviceInfo", 103, 103, "Request_UpdateDeviceInfo", "EmptyResponse"},
    {"updateAppSetting", 104, 104, "Request_UpdateAppSetting", "EmptyResponse"},
    {"getLocalPeerInfo", 105, 105, "EmptyRequest", "Response_GetLocalPeerInfo"},
    {"getAllDeviceInfos", 201, 201, "Request_GetAllDeviceInfos", "Response_GetAllDeviceInfos"},
    {"connectPeerByLan", 202, 202, "Request_ConnectPeerByLan", "EmptyResponse"},
    {"deleteDevice", 203, 203, "Request_DeleteDevice", "EmptyResponse"},
    {"sendFile", 301, 301, "Request_SendFile", "Response_SendFile"},
    {"acceptReceiveFile", 302, 302, "Request_AcceptReceiveFile", "EmptyResponse"},
    {"rejectReceiveFile", 303, 303, "Request_RejectReceiveFile", "EmptyResponse"},
    {"cancelSendFile", 304, 304, "Request_CancelSendFile", "EmptyResponse"},
    {"cancelReceiveFile", 305, 305, "Request_CancelReceiveFile", "EmptyResponse"},
    {"pauseSendFile", 306, 306, "Request_PauseSendFile", "EmptyResponse"},
    {"pauseReceiveFile", 307, 307, "Request_PauseReceiveFile", "EmptyResponse"},
    {"resumeSendFile", 308, 308, "Request_ResumeSendFile", "EmptyResponse"},
    {"resumeReceiveFile", 309, 309, "Request_ResumeReceiveFile", "EmptyResponse"},
    {"deleteSendRecord", 310, 310, "Request_DeleteSendRecord", "EmptyResponse"},
    {"deleteReceiveRecord", 311, 311, "Request_DeleteReceiveRecord", "EmptyResponse"},
    {"pagePullReceiveRecords", 351, 351, "Request_PagePullReceiveRecords",
     "Response_PagePullReceiveRecords"},
    {"pagePullSentRecords", 352, 352, "Request_PagePullSentRecords",
     "Response_PagePullSentRecords"},
    {"batchGetReceiveRecords", 353, 353, "Request_BatchGetReceiveRecords",
     "Response_BatchGetReceiveRecords"},
    {"batchGetSendRecords", 354, 354, "Request_BatchGetSendRecords",
     "Response_BatchGetSendRecords"},
    {"getReceiveRecord", 355, 355, "Request_GetReceiveRecord", "Response_GetReceiveRecord"},
    {"getSendRecord", 356, 356, "Request_GetSendRecord", "Response_GetSendRecord"},
    {"bindTransferPreview", 357, 357, "Request_BindTransferPreview", "EmptyResponse"},
    {"pageTransferItems", 358, 358, "Request_PageTransferItems", "Response_PageTransferItems"},
    {"sendClipboardText", 401, 401, "Request_SendClipboardText", "EmptyResponse"},
};

// One Event member: its field name, its wire number, the name of the oneof that must hold it, and
// its payload message name.
struct EventMember {
    const char* name;
    int number;
    const char* oneof;
    const char* payload;
};

// Eight members belong to "fireforget", including logMessage far above the others at 1010000, and
// rrUnknownEvent is the only "requestreply" member, which matches the 8 and 1 counted in the event
// test.
const std::vector<EventMember> kEventMembers = {
    {"fafUnknownEvent", 10000, "fireforget", "Event_FAF_UnknownEvent"},
    {"connectedDeviceChanged", 10001, "fireforget", "Event_FAF_ConnectedDeviceChanged"},
    {"newReceivedRecord", 10002, "fireforget", "Event_FAF_NewReceivedRecord"},
    {"sentRecordChanged", 10003, "fireforget", "Event_FAF_SentRecordChanged"},
    {"receivedRecordChanged", 10004, "fireforget", "Event_FAF_ReceivedRecordChanged"},
    {"deviceInfoChanged", 10005, "fireforget", "Event_FAF_DeviceInfoChanged"},
    {"clipboardTextReceived", 10006, "fireforget", "Event_FAF_ClipboardTextReceived"},
    {"rrUnknownEvent", 20000, "requestreply", "Event_RR_UnknownEvent"},
    {"logMessage", 1010000, "fireforget", "Event_FAF_LogMessage"},
};

// Checks the two header fields shared by the request and reply envelopes: field 1 is a string id
// under the given name, and field 2 is "metadata" of the given message type.
void expectHeader(const Descriptor& envelope, const char* idField, const char* metadataType) {
    // Without two fields, field(1) below would read out of range; a failed ASSERT only leaves this
    // helper, so the calling test goes on with its own checks.
    ASSERT_GE(envelope.field_count(), 2);
    EXPECT_EQ(envelope.field(0)->name(), idField);
    EXPECT_EQ(envelope.field(0)->number(), 1);
    EXPECT_EQ(envelope.field(0)->type(), FieldDescriptor::TYPE_STRING);
    EXPECT_EQ(envelope.field(1)->name(), "metadata");
    EXPECT_EQ(envelope.field(1)->number(), 2);
    EXPECT_EQ(envelope.field(1)->message_type()->name(), metadataType);
}

}  // namespace

// Counts only top-level messages and enums: the nested types allowed are map entries and are not
// counted, so the 85 and 21 move only when a schema message or enum is added or removed.
TEST(SchemaShape, SixFilesInTwoPackagesHold85MessagesAnd21Enums) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"core2app/ffi.proto", "core2app"},
        {"core2app/event.proto", "core2app"},
        {"core2app/entity/device.proto", "core2app_entity"},
        {"core2app/entity/others.proto", "core2app_entity"},
        {"core2app/entity/record.proto", "core2app_entity"},
        {"core2app/entity/transfer_model.proto", "core2app_entity"},
    };
    int messages = 0;
    int enums = 0;
    const auto files = schemaFiles();
    // This must hold before the loop, because expected[i] is read for every file.
    ASSERT_EQ(files.size(), expected.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const FileDescriptor& file = *files[i];
        EXPECT_EQ(file.name(), expected[i].first);
        EXPECT_EQ(file.package(), expected[i].second);
        // All six files must be proto3, which is the basis for the presence and default behaviour
        // that the wire tests check.
        EXPECT_EQ(file.syntax(), FileDescriptor::SYNTAX_PROTO3);
        messages += file.message_type_count();
        enums += file.enum_type_count();
        for (int m = 0; m < file.message_type_count(); ++m) {
            const Descriptor& message = *file.message_type(m);
            // Only map entries are nested; every schema message is top-level.
            for (int n = 0; n < message.nested_type_count(); ++n) {
                // Any nested type other than a map entry fails here, naming the message that holds
                // it.
                EXPECT_TRUE(message.nested_type(n)->options().map_entry()) << message.name();
            }
            // Enums are kept at file level, so every enum appears in the enum count above.
            EXPECT_EQ(message.enum_type_count(), 0) << message.name();
        }
        for (int e = 0; e < file.enum_type_count(); ++e) {
            const auto& type = *file.enum_type(e);
            // Dense from 0 upwards.
            for (int v = 0; v < type.value_count(); ++v) {
                // The value at index v must have number v, so an enum of three values numbers them
                // 0, 1, 2 in declaration order, with no gaps and no reordering.
                EXPECT_EQ(type.value(v)->number(), v) << type.full_name();
            }
        }
    }
    EXPECT_EQ(messages, 85);
    EXPECT_EQ(enums, 21);
}

// Each core2app_entity file may import only other core2app_entity files, so the entity types never
// depend on the core2app envelopes; core2app files are skipped.
TEST(SchemaShape, EntityFilesReferToNoCore2AppType) {
    for (const FileDescriptor* file : schemaFiles()) {
        if (file->package() != "core2app_entity")
            continue;
        for (int i = 0; i < file->dependency_count(); ++i) {
            EXPECT_EQ(file->dependency(i)->package(), "core2app_entity") << file->name();
        }
    }
}

TEST(SchemaShape, RequestEnvelopeHasHeaderAnd29Members) {
    const Descriptor& envelope = *core2app::FFIRequest::descriptor();
    // 31 fields are the two header fields plus the 29 oneof members, one for each entry of
    // kMembers.
    EXPECT_EQ(envelope.field_count(), 31);
    expectHeader(envelope, "requestId", "RequestMetadata");
    ASSERT_EQ(envelope.oneof_decl_count(), 1);
    const auto& oneof = *envelope.oneof_decl(0);
    EXPECT_EQ(oneof.name(), "request");
    // Together with the 31 above, this leaves no field outside the header and the "request" oneof.
    EXPECT_EQ(oneof.field_count(), 29);

    // Starts at 0, so the first member must have a positive number; each next entry must be
    // higher, which keeps kMembers in ascending request number with no two numbers the same.
    int previous = 0;
    for (const Member& member : kMembers) {
        const FieldDescriptor* field = envelope.FindFieldByName(member.name);
        ASSERT_NE(field, nullptr) << member.name;
        EXPECT_EQ(field->number(), member.requestNumber) << member.name;
        EXPECT_EQ(field->message_type()->name(), member.requestType) << member.name;
        // Compares the oneof by address, so a member placed in another oneof or left outside any
        // oneof fails.
        EXPECT_EQ(field->containing_oneof(), &oneof) << member.name;
        // Declared by number.
        EXPECT_GT(field->number(), previous);
        previous = field->number();
    }
}

TEST(SchemaShape, ReplyEnvelopeHasHeaderAnd28Members) {
    const Descriptor& envelope = *core2app::FFIResponse::descriptor();
    // 30 fields are the two header fields plus 28 members: every entry of kMembers except
    // getLocalAppSetting, which has no reply.
    EXPECT_EQ(envelope.field_count(), 30);
    expectHeader(envelope, "requestId", "ResponseMetadata");
    ASSERT_EQ(envelope.oneof_decl_count(), 1);
    const auto& oneof = *envelope.oneof_decl(0);
    EXPECT_EQ(oneof.name(), "response");
    EXPECT_EQ(oneof.field_count(), 28);

    for (const Member& member : kMembers) {
        const FieldDescriptor* field = envelope.FindFieldByName(member.name);
        // A reply number of 0 means that name must not exist in the reply envelope at all.
        if (member.replyNumber == 0) {
            EXPECT_EQ(field, nullptr) << member.name;
            continue;
        }
        ASSERT_NE(field, nullptr) << member.name;
        // getLocalDeviceInfo must answer under 101, which is the request number of
        // getLocalAppSetting; every other member uses the same number in both directions.
        EXPECT_EQ(field->number(), member.replyNumber) << member.name;
        EXPECT_EQ(field->message_type()->name(), member.replyType) << member.name;
        EXPECT_EQ(field->containing_oneof(), &oneof) << member.name;
    }
}

TEST(SchemaShape, EventEnvelopeHasHeaderAndTwoOneofs) {
    const Descriptor& envelope = *core2app::Event::descriptor();
    // 11 fields are eventId, eventType and the nine members of kEventMembers (eight fireforget
    // plus one requestreply).
    EXPECT_EQ(envelope.field_count(), 11);
    ASSERT_EQ(envelope.oneof_decl_count(), 2);
    EXPECT_EQ(envelope.oneof_decl(0)->name(), "fireforget");
    EXPECT_EQ(envelope.oneof_decl(1)->name(), "requestreply");
    // The oneof order matters: index 0 is "fireforget" and index 1 "requestreply".
    EXPECT_EQ(envelope.oneof_decl(0)->field_count(), 8);
    EXPECT_EQ(envelope.oneof_decl(1)->field_count(), 1);

    const FieldDescriptor* id = envelope.FindFieldByNumber(1);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->name(), "eventId");
    const FieldDescriptor* type = envelope.FindFieldByNumber(2);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->name(), "eventType");
    // eventType must use exactly the EventType enum, compared by descriptor address.
    EXPECT_EQ(type->enum_type(), core2app::EventType_descriptor());

    for (const EventMember& member : kEventMembers) {
        const FieldDescriptor* field = envelope.FindFieldByName(member.name);
        ASSERT_NE(field, nullptr) << member.name;
        EXPECT_EQ(field->number(), member.number) << member.name;
        EXPECT_EQ(field->containing_oneof()->name(), member.oneof) << member.name;
        EXPECT_EQ(field->message_type()->name(), member.payload) << member.name;
    }
}

// Each record has 19 fields: 1 to 17 match by number and type in both, and each adds 51 and 52 for
// its own side.
TEST(SchemaShape, RecordsShareTheirFirst17FieldsByNumber) {
    const Descriptor& receive = *core2app_entity::ReceiveRecord::descriptor();
    const Descriptor& send = *core2app_entity::SendRecord::descriptor();
    ASSERT_EQ(receive.field_count(), 19);
    ASSERT_EQ(send.field_count(), 19);
    for (int number = 1; number <= 17; ++number) {
        const FieldDescriptor* a = receive.FindFieldByNumber(number);
        const FieldDescriptor* b = send.FindFieldByNumber(number);
        ASSERT_NE(a, nullptr) << number;
        ASSERT_NE(b, nullptr) << number;
        EXPECT_EQ(a->type(), b->type()) << number;
        // Field 2 keeps the same type but names the other device, so only its name differs between
        // the two records.
        if (number != 2) {
            EXPECT_EQ(a->name(), b->name()) << number;
        }
    }
    EXPECT_EQ(receive.FindFieldByNumber(2)->name(), "senderDeviceId");
    EXPECT_EQ(send.FindFieldByNumber(2)->name(), "receiverDeviceId");
    EXPECT_EQ(receive.FindFieldByNumber(51)->name(), "receiverFileContext");
    EXPECT_EQ(receive.FindFieldByNumber(52)->name(), "receiverDeleteFlag");
    EXPECT_EQ(send.FindFieldByNumber(51)->name(), "senderFileContext");
    EXPECT_EQ(send.FindFieldByNumber(52)->name(), "senderDeleteFlag");
}
