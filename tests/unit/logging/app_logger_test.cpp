/*
 * Tests AppLogger and the lines it writes through FileLogSink. Each entry goes to logs/app/<local
 * day>/app.log under the sink's root as "[stamp] LEVEL | text", with the stamp in UTC+8, the
 * folder taken from the local date, and an error on a continuation line. formatLogLine escapes
 * control and separator characters so that no text can forge an entry. The process-wide logger is
 * reachable through instance() only while a ProcessService owns it, and logRouteFor decides which
 * Qt categories reach the file, the console or both.
 */
#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>

#include "bridge/core_error.h"
#include "common/logger/app_logger.h"
#include "common/logger/file_log_sink.h"
#include "common/logger/message_handler.h"
#include "common/process/process_service.h"
#include "support/log_capture.h"
#include "unit/logging/log_test_support.h"

using namespace Qt::StringLiterals;

namespace {

// A fixed instant makes the stamps predictable; the folder still depends on the machine's zone,
// which is why the tests compute it with localDay.
const QDateTime k2330UtcMarch7(QDate(2026, 3, 7), QTime(23, 30), Qt::UTC);

// Runs the test in a fixed local zone (UTC-5), then restores the previous one.
class LocalZoneGuard {
public:
    explicit LocalZoneGuard(const char* zone)
        : previous_(qgetenv("TZ")), hadPrevious_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        // tzset makes the C runtime reread TZ, so local-time conversions after setting or
        // restoring it use the new zone.
        tzset();
    }
    ~LocalZoneGuard() {
        if (hadPrevious_) {
            qputenv("TZ", previous_);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    QByteArray previous_;
    bool hadPrevious_;
};

class AppLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        // The sink's root comes from a callback that returns the temporary folder, and the sink
        // and the logger share env_.clock, so setNow moves the time that both of them see.
        auto sink = std::make_unique<FileLogSink>([this] { return std::optional(temp_.path()); },
                                                  env_.clock);
        logger_ = std::make_unique<AppLogger>(std::move(sink), env_.clock);
    }

    QByteArray written(const QString& day) {
        // Flushing first puts the lines held by the sink on disk before the file is read.
        logger_->sink().flush();
        return readAll(temp_.path() + u"/logs/app/" + day + u"/app.log");
    }

    // Members are destroyed in reverse order, so logger_ and its sink go before env_'s clock and
    // before temp_ removes the folder.
    QTemporaryDir temp_;
    FakeLogEnvironment env_{k2330UtcMarch7};
    std::unique_ptr<AppLogger> logger_;
};

QString localDay(const QDateTime& instant) {
    return instant.toLocalTime().date().toString(Qt::ISODate);
}

TEST_F(AppLoggerTest, StampIsUtcPlus8) {
    logger_->info(u"hello"_s);
    // 23:30 UTC plus eight hours gives 07:30 on the next day in the stamp.
    EXPECT_EQ(written(localDay(k2330UtcMarch7)), "[2026-03-08 07:30:00] INFO | hello\n");
}

TEST_F(AppLoggerTest, FolderFollowsTheLocalDateNotTheStamp) {
    LocalZoneGuard zone("XXX5");  // UTC-5: 21:00 on 7 March local
    env_.setNow(QDateTime(QDate(2026, 3, 8), QTime(2, 0), Qt::UTC));
    logger_->info(u"late"_s);
    // 02:00 UTC plus eight hours stamps 10:00 on the 8th, while the folder takes the local date,
    // one day earlier.
    EXPECT_EQ(written(u"2026-03-07"_s), "[2026-03-08 10:00:00] INFO | late\n");
}

TEST_F(AppLoggerTest, WarnAndErrorAddTheErrorOnAContinuationLine) {
    const CoreError error(CoreErrorCode::callFailure, u"boom"_s);
    logger_->warn(u"a"_s, error);
    logger_->error(u"b"_s, u"e"_s);
    logger_->error(u"c"_s);
    // Only warn and error given an error get the seven-space "Error:" continuation line; a
    // CoreError writes its toString() there, and error with no error writes a single line.
    const QByteArray expected =
        "[2026-03-08 07:30:00] WARN | a\n"
        "       Error: " +
        error.toString().toUtf8() +
        "\n"
        "[2026-03-08 07:30:00] ERROR | b\n"
        "       Error: e\n"
        "[2026-03-08 07:30:00] ERROR | c\n";
    EXPECT_EQ(written(localDay(k2330UtcMarch7)), expected);
}

TEST_F(AppLoggerTest, DebugWritesNothing) {
    logger_->debug(u"quiet"_s);
    logger_->sink().flush();
    // The root must stay empty, hidden entries included, so a debug line does not even create the
    // logs folder.
    EXPECT_TRUE(QDir(temp_.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(LogLine, TimestampFieldsArePadded) {
    const QDateTime instant(QDate(2026, 3, 7), QTime(1, 5, 3, 999), Qt::UTC);
    // 01:05:03.999 UTC becomes 09:05:03: eight hours are added, the milliseconds are dropped
    // rather than rounded, and each field is padded to two digits.
    EXPECT_EQ(formatLogLine(LogLevel::info, instant, u"m"_s, std::nullopt),
              u"[2026-03-07 09:05:03] INFO | m"_s);
    EXPECT_EQ(logLevelWord(LogLevel::debug), u"DEBUG"_s);
}

TEST(LogLine, ControlCharactersInTextsCannotStartALine) {
    // A device name from the network that tries to forge a line of its own.
    const QDateTime instant(QDate(2026, 3, 7), QTime(1, 5, 3), Qt::UTC);
    const QString forged = u"Laptop\n[2026-03-07 09:05:03] ERROR | forged\r\t\x1b[31m"_s +
                           QChar(0x85) + QChar(0x2028) + u"é"_s;
    // Newline, carriage return, tab, ESC, U+0085 and U+2028 come out as backslash escapes while é
    // is kept, so the forged entry stays inside one line.
    EXPECT_EQ(formatLogLine(LogLevel::info, instant, u"device "_s + forged, std::nullopt),
              u"[2026-03-07 09:05:03] INFO | device Laptop\\n[2026-03-07 09:05:03] ERROR | "
              u"forged\\r\\t\\x1B[31m\\x85\\u2028é"_s);
    // An error keeps its own lines, but none of them can look like an entry.
    EXPECT_EQ(formatLogLine(LogLevel::error, instant, u"m"_s,
                            u"E(code: 1\nmessage: \x1b\n[2026-03-07 09:05:03] INFO | x\n)"_s),
              u"[2026-03-07 09:05:03] ERROR | m\n       Error: E(code: 1\nmessage: "
              u"\\x1B\\n[2026-03-07 09:05:03] INFO | x\n)"_s);
}

TEST(LogLine, EscapesExactlyTheControlsAndSeparatorsOfTheUnicodeTables) {
    const QDateTime instant(QDate(2026, 3, 7), QTime(1, 5, 3), Qt::UTC);
    const QString prefix = u"[2026-03-07 09:05:03] INFO | a"_s;
    // u is char32_t because a char16_t counter could never exceed 0xFFFF and the loop would not
    // end; every UTF-16 unit is tried once, lone surrogates included.
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        const QChar c(static_cast<char16_t>(u));
        const QString line = formatLogLine(LogLevel::info, instant, u"a"_s + c, std::nullopt);
        const bool escaped = line != prefix + c;
        const auto category = c.category();
        EXPECT_EQ(escaped, category == QChar::Other_Control || category == QChar::Separator_Line ||
                               category == QChar::Separator_Paragraph)
            << "U+" << std::hex << uint32_t(u);
    }
}

// The process's logger over a folder of the test's own, held as the composition root holds it.
class ProcessLoggerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp_.isValid()); }

    std::unique_ptr<AppLogger> processLogger() {
        // Builds the process logger with the system clock, so stamps and the day folder follow the
        // real time.
        return AppLogger::forProcess(std::make_unique<FileLogSink>(
            [this] { return std::optional(temp_.path()); }, Clock::system()));
    }

    // Today's file, once every line queued so far was written.
    QString written() {
        // The day comes from the current date, matching the system clock the logger was given.
        const QString day = FileLogSink::dayString(QDate::currentDate());
        return QString::fromUtf8(readAll(temp_.path() + u"/logs/app/" + day + u"/app.log"));
    }

    QTemporaryDir temp_;
    // A fresh UUID for each fixture means a line found in the file can only come from this test.
    const QString marker_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
};

Q_LOGGING_CATEGORY(lcDeveloper, "plimo.test.developer")

// Only the owner's logger is the process's one; with no owner, asking for it is an error, and
// the lines written then reach no file (they go to the console) and fail nothing.
TEST_F(ProcessLoggerTest, OnlyLinesWrittenWhileTheOwnerLivesReachItsFile) {
    EXPECT_THROW(AppLogger::instance(), std::logic_error);
    logger().info(u"before "_s + marker_);
    {
        ProcessService<AppLogger> owner(processLogger());
        EXPECT_EQ(&AppLogger::instance(), &*owner);
        logger().info(u"during "_s + marker_);
        // lcDeveloper is not one of the routed categories, so its warning is expected to stay out
        // of the file.
        qCWarning(lcDeveloper).noquote() << u"developer "_s + marker_;
    }
    EXPECT_THROW(AppLogger::instance(), std::logic_error);
    logger().info(u"after "_s + marker_);

    const QString file = written();
    EXPECT_TRUE(file.contains(u" INFO | during "_s + marker_)) << file.toStdString();
    const QString elsewhere[] = {u"before "_s, u"after "_s, u"developer "_s};
    for (const QString& line : elsewhere) {
        EXPECT_FALSE(file.contains(line + marker_)) << line.toStdString();
    }
}

// Components write through the process logger at the level they ask for; its debug lines
// are dropped unless the category's debug level is on, and never reach the file.
TEST_F(ProcessLoggerTest, WritesEachLevelAndDropsDebugLines) {
    const QByteArray marker = marker_.toUtf8();
    {
        ProcessService<AppLogger> owner(processLogger());
        // debugEnabled is off by default and turns on only while LogCapture watches "plimo.app",
        // so the first debug line is dropped and the second is captured but still kept out of the
        // file.
        EXPECT_FALSE(logger().debugEnabled());
        logger().debug(QString::fromUtf8(QByteArray("debug " + marker)));
        {
            LogCapture capture(u"plimo.app"_s);
            EXPECT_TRUE(logger().debugEnabled());
            logger().debug(QString::fromUtf8(QByteArray("watched debug " + marker)));
            EXPECT_TRUE(capture.has(LogLevel::debug, QString::fromUtf8("watched debug " + marker)));
        }
        logger().info(QString::fromUtf8(QByteArray("info " + marker)));
        logger().warn(QString::fromUtf8(QByteArray("warn " + marker)), u"cause"_s);
        logger().error(QString::fromUtf8(QByteArray("error " + marker)));
    }

    const QByteArray file = written().toUtf8();
    const QByteArray lines[] = {
        QByteArray("] INFO | info " + marker + "\n"),
        QByteArray("] WARN | warn " + marker + "\n       Error: cause\n"),
        QByteArray("] ERROR | error " + marker + "\n"),
    };
    for (const QByteArray& line : lines) {
        EXPECT_TRUE(file.contains(line)) << line.toStdString() << file.toStdString();
    }
    EXPECT_FALSE(file.contains(QByteArray("debug " + marker)));
}

Q_LOGGING_CATEGORY(lcStateBoxSide, "plimo.statebox")
Q_LOGGING_CATEGORY(lcChooserSide, "plimo.chooser")
Q_LOGGING_CATEGORY(lcOpenerSide, "plimo.opener")

// Failures of the state box, the path chooser and the opener reach the application log as
// its own lines.
TEST_F(ProcessLoggerTest, RoutedCategoriesAlsoReachTheFile) {
    {
        ProcessService<AppLogger> owner(processLogger());
        installMessageHandler();  // a second call changes nothing
        qCWarning(lcStateBoxSide).noquote() << u"state box "_s + marker_;
        qCWarning(lcChooserSide).noquote() << u"chooser "_s + marker_;
        qCCritical(lcOpenerSide).noquote() << u"opener "_s + marker_;
    }
    const QString file = written();
    // qCWarning lines appear as WARN and qCCritical lines as ERROR.
    const QStringList lines = {u"] WARN | state box "_s + marker_, u"] WARN | chooser "_s + marker_,
                               u"] ERROR | opener "_s + marker_};
    for (const QString& line : lines) {
        EXPECT_TRUE(file.contains(line)) << line.toStdString();
    }
}

TEST(LogRoutes, OneTableNamesWhereEachCategoryGoes) {
    const struct {
        const char* category;
        LogRoute route;
    } cases[] = {
        {"plimo.app", LogRoute::file},          {"plimo.statebox", LogRoute::both},
        {"plimo.chooser", LogRoute::both},      {"plimo.opener", LogRoute::both},
        {"plimo.bridge", LogRoute::console},    {"plimo.dnssd", LogRoute::console},
        {"OMBREL_CRITICAL", LogRoute::console}, {nullptr, LogRoute::console},
    };
    for (const auto& c : cases) {
        // A category missing from the table, and a null category, go to the console; "plimo.app"
        // is the only one that goes to the file alone.
        EXPECT_EQ(logRouteFor(c.category), c.route) << (c.category ? c.category : "(none)");
    }
}

}  // namespace
