/*
 * Checks that CoreLibrary reports a library that cannot be opened, or an InitCore that cannot be
 * bound, as an error value from initCore rather than calling through. It also checks that the
 * default library path lies beside the test program. Finally it checks the diagnostic line format,
 * whose timestamp shows microseconds only when they are non-zero.
 */
#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include "bridge/core_library.h"
#include "bridge/core_library_location.h"
#include "common/logger/diagnostic_line.h"
#include "support/fake_core_driver.h"

namespace {

TEST(CoreLibraryTest, AFunctionThatCannotBeBoundGivesTheReasonInsteadOfACall) {
    struct Case {
        const char* name;
        QString path;
        QString reasonStart;
    };
    // One case cannot open the file at all; the other opens a fake core built without InitCore.
    // Together they reach both failure reasons.
    const Case cases[] = {
        {"missing library", QStringLiteral("no-such-folder/libplimo_core.so"),
         QStringLiteral("cannot open core library: ")},
        {"missing symbol", FakeCore::libraryPath(FakeCore::Variant::withoutInitCore),
         QStringLiteral("cannot bind InitCore: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Construction does not fail on a bad path; the path is kept as given, and the failure
        // shows on the first call.
        CoreLibrary library(c.path);
        EXPECT_EQ(library.libraryPath(), c.path);
        const unsigned char params[1] = {0};
        // Binding fails before any call is made, so the buffer and the zero length are never used.
        const auto started = library.initCore(params, 0);
        ASSERT_FALSE(started);
        // Only the prefix is checked, because the rest is the loader's own message; the full text
        // is printed when the check fails.
        EXPECT_TRUE(started.error().startsWith(c.reasonStart)) << started.error().toStdString();
    }
}

TEST(CoreLibraryLocationTest, DefaultsToTheFileBesideTheProgram) {
    // The test program's folder has no libplimo_core.so, nor has its ../lib.
    EXPECT_EQ(defaultCoreLibraryPath(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/libplimo_core.so"));
}

TEST(DiagnosticLineTest, WritesMillisecondsAndMicrosecondsOnlyWhenNotZero) {
    using namespace std::chrono;
    // The 42 ms is written as .042; the extra 7 µs in the next check turns the fraction into
    // .042007.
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
