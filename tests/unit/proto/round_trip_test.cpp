// Every member of the three envelopes, with every field of its payload set to
// a non-default value, survives serialisation and parsing unchanged.

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/message_differencer.h>

#include <memory>
#include <string>
#include <vector>

#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"
#include "message_filler.h"

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::util::MessageDifferencer;

namespace {

// One test parameter: the envelope's default instance, used only to build new messages, and the
// name of one oneof member.
struct EnvelopeMember {
    const Message* prototype;
    std::string member;
};

// GoogleTest finds this through argument lookup and prints each parameter as Envelope.member in
// failure output.
void PrintTo(const EnvelopeMember& value, std::ostream* out) {
    *out << value.prototype->GetDescriptor()->name() << "." << value.member;
}

// Collects every member of every oneof; fields outside a oneof are headers, not members.
std::vector<EnvelopeMember> membersOf(const Message& prototype) {
    std::vector<EnvelopeMember> members;
    const Descriptor& descriptor = *prototype.GetDescriptor();
    for (int o = 0; o < descriptor.oneof_decl_count(); ++o) {
        const auto& oneof = *descriptor.oneof_decl(o);
        for (int f = 0; f < oneof.field_count(); ++f) {
            members.push_back({&prototype, oneof.field(f)->name()});
        }
    }
    return members;
}

// Only the member name; the suite prefixes Request, Reply and Event keep names apart across
// envelopes.
std::string testName(const testing::TestParamInfo<EnvelopeMember>& info) {
    return info.param.member;
}

// Header fields filled, the one member filled completely.
std::unique_ptr<Message> buildEnvelope(const EnvelopeMember& param) {
    // New() makes an empty message of the prototype's type, owned here.
    std::unique_ptr<Message> envelope(param.prototype->New());
    const Descriptor& descriptor = *envelope->GetDescriptor();
    const auto* reflection = envelope->GetReflection();
    // Headers are every field outside a oneof: sub-messages are filled in full, strings get a
    // fixed text, and enums are set to the number value_count() − 1.
    for (int i = 0; i < descriptor.field_count(); ++i) {
        const FieldDescriptor& field = *descriptor.field(i);
        if (field.containing_oneof() != nullptr)
            continue;
        if (field.cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
            fillAllFields(*reflection->MutableMessage(envelope.get(), &field));
        } else if (field.cpp_type() == FieldDescriptor::CPPTYPE_STRING) {
            reflection->SetString(envelope.get(), &field, "6f1d1a8e-0c5b-4c1e-9c55-0b3a4d2c1f7e");
        } else if (field.cpp_type() == FieldDescriptor::CPPTYPE_ENUM) {
            reflection->SetEnumValue(envelope.get(), &field, field.enum_type()->value_count() - 1);
        }
    }
    // The member is expected to be a message field, as MutableMessage requires.
    const FieldDescriptor* member = descriptor.FindFieldByName(param.member);
    fillAllFields(*reflection->MutableMessage(envelope.get(), member));
    return envelope;
}

class EnvelopeRoundTrip : public testing::TestWithParam<EnvelopeMember> {};

}  // namespace

TEST_P(EnvelopeRoundTrip, EveryFieldSurvivesTheWire) {
    const std::unique_ptr<Message> sent = buildEnvelope(GetParam());
    // The fixture really sets every field, so nothing can hide behind a default.
    EXPECT_TRUE(fieldsAtDefault(*sent).empty())
        << "left at default: " << testing::PrintToString(fieldsAtDefault(*sent));

    std::string bytes;
    ASSERT_TRUE(sent->SerializeToString(&bytes));
    // An empty message of the same type to parse into.
    std::unique_ptr<Message> received(sent->New());
    ASSERT_TRUE(received->ParseFromString(bytes));

    std::string differences;
    MessageDifferencer differencer;
    // Differences are written into this string, which is printed on failure.
    differencer.ReportDifferencesToString(&differences);
    EXPECT_TRUE(differencer.Compare(*sent, *received)) << differences;
    // No unknown fields means the parser recognised every field it was sent.
    EXPECT_EQ(received->GetReflection()->GetUnknownFields(*received).field_count(), 0);

    const auto* member = received->GetDescriptor()->FindFieldByName(GetParam().member);
    // The oneof in the parsed envelope must hold the chosen member and not another.
    EXPECT_EQ(
        received->GetReflection()->GetOneofFieldDescriptor(*received, member->containing_oneof()),
        member);
}

// The cases are built from each envelope's default instance before any test runs, one per oneof
// member.
INSTANTIATE_TEST_SUITE_P(Request, EnvelopeRoundTrip,
                         testing::ValuesIn(membersOf(core2app::FFIRequest::default_instance())),
                         testName);
INSTANTIATE_TEST_SUITE_P(Reply, EnvelopeRoundTrip,
                         testing::ValuesIn(membersOf(core2app::FFIResponse::default_instance())),
                         testName);
INSTANTIATE_TEST_SUITE_P(Event, EnvelopeRoundTrip,
                         testing::ValuesIn(membersOf(core2app::Event::default_instance())),
                         testName);

// Parameters sent outside an envelope get the same fill, check and comparison.
TEST(InitCoreParamsRoundTrip, EveryFieldSurvivesTheWire) {
    core2app::InitCoreParams sent;
    fillAllFields(sent);
    ASSERT_TRUE(fieldsAtDefault(sent).empty());
    core2app::InitCoreParams received;
    ASSERT_TRUE(received.ParseFromString(sent.SerializeAsString()));
    EXPECT_TRUE(MessageDifferencer::Equals(sent, received));
}
