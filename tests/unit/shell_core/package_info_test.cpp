/*
 * Tests PackageInfoHelper against CountingSource, a scripted PackageInfoSource whose package
 * callback counts its calls and throws while failures remain, and whose device callback reports a
 * fixed device with an optional system id. The tests check three things: a successful lookup is
 * kept and a failed one is asked again, the device id depends on the platform, and printInfo hands
 * its framed banner line by line to the helper's sink.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core2app/entity/device.pb.h"
#include "platform/package_info_helper.h"
#include "platform/platform_helper.h"
#include "run_task.h"

using namespace Qt::StringLiterals;

namespace {

// The counters sit behind shared_ptr so the lambdas copied into each source still update the ints
// the test reads afterwards.
struct CountingSource {
    std::shared_ptr<int> packageCalls = std::make_shared<int>(0);
    // Each throwing call spends one failure, so 1 makes only the first package call fail.
    std::shared_ptr<int> failuresLeft = std::make_shared<int>(0);
    std::optional<QString> systemId;
    bool isMacOS = true;

    PackageInfoSource source() const {
        PackageInfoSource s;
        s.packageInfo = [calls = packageCalls, fails = failuresLeft]() -> QCoro::Task<PackageInfo> {
            ++*calls;
            if (*fails > 0) {
                --*fails;
                throw std::runtime_error("no package info");
            }
            // The last field is the installer store; nullopt here is what the banner shows as N/A.
            co_return PackageInfo{u"Plimo"_s, u"app.plimo.Plimo"_s, u"0.1.0"_s, u"12"_s,
                                  u"sig"_s,   std::nullopt};
        };
        s.deviceInfo = [id = systemId]() -> QCoro::Task<DeviceInfo> {
            co_return DeviceInfo{u"desk"_s, u"x86_64"_s, u"Debian 12"_s, id};
        };
        s.isMacOS = isMacOS;
        return s;
    }
};

TEST(PackageInfoHelperTest, AsksThePlatformOnceAndRetriesAfterAFailure) {
    CountingSource source;
    *source.failuresLeft = 1;
    PackageInfoHelper helper(source.source(), [](const QString&) {});

    auto failing = [&]() -> QCoro::Task<bool> {
        try {
            co_await helper.getPackageInfo();
        } catch (const std::runtime_error&) {
            co_return true;
        }
        co_return false;
    };
    // The first call throws, and the failure is not kept as a result.
    EXPECT_EQ(shell_test::run(failing()), true);
    EXPECT_EQ(shell_test::run(helper.getPackageInfo())->version, u"0.1.0"_s);
    EXPECT_EQ(shell_test::run(helper.getPackageInfo())->buildNumber, u"12"_s);
    // Three lookups but two platform calls: the second call succeeds, and the third reuses its
    // result.
    EXPECT_EQ(*source.packageCalls, 2);
}

TEST(PackageInfoHelperTest, DeviceIdByPlatform) {
    CountingSource macWithoutId;
    EXPECT_EQ(shell_test::run(PackageInfoHelper(macWithoutId.source()).getDeviceId()), u"N/A"_s);
    CountingSource macWithId;
    macWithId.systemId = u"C02XYZ"_s;
    EXPECT_EQ(shell_test::run(PackageInfoHelper(macWithId.source()).getDeviceId()), u"C02XYZ"_s);
    CountingSource linux;
    linux.isMacOS = false;
    linux.systemId = u"abc"_s;
    // Off macOS the id is Unknown, even though the device reports one.
    EXPECT_EQ(shell_test::run(PackageInfoHelper(linux.source()).getDeviceId()), u"Unknown"_s);
}

TEST(PackageInfoHelperTest, BannerLinesArePaddedAndFramed) {
    CountingSource source;
    std::vector<QString> lines;
    PackageInfoHelper helper(source.source(), [&](const QString& line) { lines.push_back(line); });
    ASSERT_TRUE(shell_test::run(helper.printInfo()));
    ASSERT_EQ(lines.size(), 14u);
    const QString frame = QString(58, QChar(0x2550));
    EXPECT_EQ(lines[0], u"\n╔"_s + frame + u"╗"_s);
    EXPECT_EQ(lines[2], u"╠"_s + frame + u"╣"_s);
    EXPECT_EQ(lines[3], u"║ App Name:        Plimo                               ║"_s);
    EXPECT_EQ(lines[8], u"║ Installer Store: N/A                                 ║"_s);
    EXPECT_EQ(lines[12], u"║ Device ID:       N/A                                 ║"_s);
    EXPECT_EQ(lines[13], u"╚"_s + frame + u"╝\n"_s);
    // Each field row is 19 characters of border and label, the value padded to 36, then the
    // closing border, giving 56.
    for (int i : {3, 4, 5, 6, 7, 8, 12}) {
        EXPECT_EQ(lines[static_cast<size_t>(i)].size(), 56) << i;
    }
    for (int i : {1, 10}) {
        EXPECT_EQ(lines[static_cast<size_t>(i)].size(), 60) << i;
    }

    // A 40-character name is wider than the 36-character field, so it is neither cut nor padded:
    // the border follows directly, giving a 60-character row.
    PackageInfo longName{QString(40, u'x'), {}, {}, {}, {}, u"store"_s};
    const QStringList banner = PackageInfoHelper::infoBanner(longName, u"id"_s);
    EXPECT_EQ(banner[3], u"║ App Name:        "_s + QString(40, u'x') + u"║"_s);
    EXPECT_EQ(banner[8], u"║ Installer Store: store                               ║"_s);
}

TEST(PlatformHelperTest, IconByPlatform) {
    using namespace core2app_entity;
    EXPECT_EQ(PlatformHelper::toIcon(PLATFORM_ANDROID), u"smartphone"_s);
    EXPECT_EQ(PlatformHelper::toIcon(PLATFORM_IOS), u"smartphone"_s);
    EXPECT_EQ(PlatformHelper::toIcon(PLATFORM_LINUX), u"laptop"_s);
    EXPECT_EQ(PlatformHelper::toIcon(PLATFORM_MACOS), u"laptop"_s);
    EXPECT_EQ(PlatformHelper::toIcon(PLATFORM_WINDOWS), u"monitor"_s);
    EXPECT_EQ(PlatformHelper::toIcon(PLATFORM_WEB), u"globe"_s);
    EXPECT_EQ(PlatformHelper::toIcon(PLATFORM_OTHER), PlatformHelper::toIcon(PLATFORM_UNKNOWN));
    // A number outside the enum falls back to the unknown platform's icon, just as PLATFORM_OTHER
    // does.
    EXPECT_EQ(PlatformHelper().iconFor(99), PlatformHelper::toIcon(PLATFORM_UNKNOWN));
}

}  // namespace
