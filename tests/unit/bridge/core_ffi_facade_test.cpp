/*
 * Checks three pieces of the core FFI facade. The first is the process-wide client, whose library
 * path can be set only until client() is first called. The second is the default library location
 * beside the test program. The third is the diagnostic line format, whose timestamp gains a
 * microsecond part only when the remainder below a millisecond is non-zero.
 */
#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include "core_ffi/core_ffi.h"
#include "core_ffi/core_library_location.h"
#include "core_ffi/diagnostic_line.h"
#include "support/fake_core_driver.h"

namespace {

TEST(CoreFfiTest, TheLibraryPathCanBeChosenOnlyBeforeTheClientExists) {
    const QString fake = FakeCore::libraryPath();
    // This assertion relies on client() not having been called yet in this process, since the path
    // is accepted only before the client is made.
    ASSERT_TRUE(CoreFfi::setLibraryPath(fake));
    EXPECT_EQ(CoreFfi::client().libraryPath(), fake);
    // Both calls give the same address, so client() hands out one shared instance.
    EXPECT_EQ(&CoreFfi::client(), &CoreFfi::client());
    // Once the client exists, a new path is refused and the stored path is left unchanged.
    EXPECT_FALSE(CoreFfi::setLibraryPath(QStringLiteral("other")));
    EXPECT_EQ(CoreFfi::client().libraryPath(), fake);
}

TEST(CoreLibraryLocationTest, DefaultsToTheFileBesideTheProgram) {
    // The test program's folder has no libplimo_core.so, nor has its ../lib.
    EXPECT_EQ(defaultCoreLibraryPath(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/libplimo_core.so"));
}

TEST(DiagnosticLineTest, WritesMillisecondsAndMicrosecondsOnlyWhenNotZero) {
    using namespace std::chrono;
    // The 42 ms set here becomes the .042 fraction. Adding 7 µs below makes the remainder
    // non-zero, so six fraction digits, .042007, are written.
    const QDateTime local(QDate(2026, 3, 7), QTime(9, 5, 3, 42));
    const system_clock::time_point whole{milliseconds(local.toMSecsSinceEpoch())};
    EXPECT_EQ(DiagnosticLine::localTimestamp(whole), QStringLiteral("2026-03-07T09:05:03.042"));
    EXPECT_EQ(DiagnosticLine::localTimestamp(whole + microseconds(7)),
              QStringLiteral("2026-03-07T09:05:03.042007"));
    EXPECT_EQ(
        DiagnosticLine::format(whole, QStringLiteral("ProtocolClient"), true,
                               QStringLiteral("initialize START")),
        QStringLiteral("[2026-03-07T09:05:03.042] ProtocolClient | ERROR | initialize START"));
}

}  // namespace
