/*
 * Checks the readEnum, isKnownEnumValue and enumName helpers against generated protobuf enums.
 * Numbers an enum does not declare survive parsing and reach the getters intact, while readEnum
 * maps them to zero. Declared numbers pass through unchanged, and enumName returns the declared
 * names. Parsing then serialising keeps an undeclared number.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/proto_enum.h"
#include "core2app/entity/device.pb.h"
#include "core2app/entity/record.pb.h"
#include "core2app/entity/transfer_model.pb.h"
#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"

namespace {

// Turns a list of byte values into a string, so wire data can be written as numbers.
std::string bytes(std::initializer_list<unsigned char> values) {
    return {values.begin(), values.end()};
}

struct UnknownNumberCase {
    const char* what;
    std::string wire;
    // Parses the wire bytes and returns {raw getter value, value through readEnum}.
    std::function<std::pair<int, int>(const std::string&)> read;
};

// Builds a parser for message type M that returns the getter's raw value and its readEnum form. A
// failed parse gives {-1, -1}, which fails the zero check.
template <class M, class Get>
std::function<std::pair<int, int>(const std::string&)> reader(Get get) {
    return [get](const std::string& wire) -> std::pair<int, int> {
        M message;
        if (!message.ParseFromString(wire))
            return {-1, -1};
        return {static_cast<int>(get(message)), static_cast<int>(readEnum(get(message)))};
    };
}

}  // namespace

// Each case's bytes set one enum field to a number the enum does not declare, and the labels give
// that number. A non-zero raw value shows the parse kept the number, and readEnum must turn it
// into 0.
TEST(ProtoEnum, NumbersTheEnumDoesNotListReadAsValueZero) {
    using namespace core2app_entity;
    const std::vector<UnknownNumberCase> cases = {
        {"transfer status 7", bytes({0x20, 0x07}),
         reader<ReceiveRecord>([](const ReceiveRecord& m) { return m.status(); })},
        {"failed reason 7", bytes({0x08, 0x07}),
         reader<FailedContext>([](const FailedContext& m) { return m.transferfailedreason(); })},
        {"platform 8", bytes({0x28, 0x08}),
         reader<DeviceInfo>([](const DeviceInfo& m) { return m.deviceplatform(); })},
        {"log level 9", bytes({0x08, 0x09}),
         reader<core2app::Event_FAF_LogMessage>(
             [](const core2app::Event_FAF_LogMessage& m) { return m.level(); })},
        {"error code 99", bytes({0x08, 0x63}),
         reader<core2app::ResponseMetadata>(
             [](const core2app::ResponseMetadata& m) { return m.errcode(); })},
        {"negative number",
         bytes({0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}),
         reader<PausedContext>([](const PausedContext& m) { return m.transferpausedreason(); })},
    };
    for (const auto& c : cases) {
        const auto [raw, read] = c.read(c.wire);
        EXPECT_NE(raw, 0) << c.what << ": the getter alone hands back the raw number";
        EXPECT_EQ(read, 0) << c.what;
    }
}

TEST(ProtoEnum, ListedNumbersReadUnchanged) {
    using namespace core2app_entity;
    // Per this loop, TransferStatus declares 0 through 6; 7 falls to its unknown value.
    for (int raw = 0; raw <= 6; ++raw) {
        EXPECT_EQ(static_cast<int>(readEnum<TransferStatus>(raw)), raw);
    }
    EXPECT_EQ(readEnum<TransferStatus>(7), TRANSFER_STATUS_UNKNOWN);
    EXPECT_EQ(readEnum<core2app::MdnsMode>(2), core2app::MDNS_MODE_APP);
    EXPECT_EQ(readEnum<core2app::MdnsMode>(3), core2app::MDNS_MODE_AUTO);
    // Matches the "platform 8" case above: 7 is declared and 8 is not.
    EXPECT_TRUE(isKnownEnumValue<DevicePlatform>(7));
    EXPECT_FALSE(isKnownEnumValue<DevicePlatform>(8));
}

TEST(ProtoEnum, NamesAreTheDeclaredOnes) {
    using namespace core2app_entity;
    EXPECT_EQ(enumName(TRANSFER_FAILED_REASON_DATA_CORRUPTED),
              "TRANSFER_FAILED_REASON_DATA_CORRUPTED");
    EXPECT_EQ(enumName(TRANSFER_CANCELLED_REASON_RECEIVER_REJECTED),
              "TRANSFER_CANCELLED_REASON_RECEIVER_REJECTED");
    EXPECT_EQ(enumName(core2app::PARAM_ERROR), "PARAM_ERROR");
    EXPECT_EQ(enumName(core2app::LOG_LEVEL_WARN), "LOG_LEVEL_WARN");
    // An unlisted number is named as it reads.
    EXPECT_EQ(enumName(static_cast<TransferFailedReason>(7)), "TRANSFER_FAILED_REASON_UNKNOWN");
    EXPECT_EQ(enumName(static_cast<core2app::FFIErrorCode>(99)), "OK");
}

// The same bytes as in the "transfer status 7" case come out again, so the undeclared number is
// not dropped.
TEST(ProtoEnum, UnlistedNumberIsKeptWhenTheMessageIsWrittenAgain) {
    core2app_entity::ReceiveRecord record;
    ASSERT_TRUE(record.ParseFromString(bytes({0x20, 0x07})));
    EXPECT_EQ(record.SerializeAsString(), bytes({0x20, 0x07}));
}
