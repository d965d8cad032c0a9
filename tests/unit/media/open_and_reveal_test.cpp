/*
 * Tests two pieces: how the preview action dispatcher escalates when opening a file, and how the
 * desktop reveal helper turns paths and command outcomes into results. Fakes stand in for the
 * platform: ScriptedOpener answers open calls from a queue and records each call,
 * RecordingFeedback collects toasts, and RecordingReveal records reveal requests and returns a set
 * exit code. The cases show that any open answer other than done leads to a second open, then to
 * share, and only the step that worked is reported. The reveal tests also run real processes
 * through ProcessFileRevealPlatform to check how arguments are passed, failure to start and the
 * time limit.
 */
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <deque>

#include "media/preview/preview_action_dispatcher.h"
#include "platform/desktop_file_reveal_helper.h"
#include "support/task_runner.h"
#include "unit/media/media_fixtures.h"

using media_fixtures::await;

namespace {

// Fake opener: each open takes the next queued kind, so a case scripts the first and second
// attempts in order.
class ScriptedOpener : public FileOpenPlatform {
public:
    std::deque<OpenFileResult::Kind> opens;  // answers in turn; "error" once empty
    // Returned from every share call; it decides whether the share step counts as success.
    bool shareResult = false;
    // One entry per open or share, holding only the file name plus MIME type or subject, so checks
    // do not depend on the temporary directory's path.
    QStringList calls;

    QCoro::Task<OpenFileResult> open(QString path, QString mimeType) override {
        calls.append(u"open " + QFileInfo(path).fileName() + u' ' + mimeType);
        OpenFileResult::Kind kind = OpenFileResult::Kind::error;
        if (!opens.empty()) {
            kind = opens.front();
            opens.pop_front();
        }
        co_return OpenFileResult{kind, QStringLiteral("scripted")};
    }
    QCoro::Task<bool> share(QString path, QString subject) override {
        calls.append(u"share " + QFileInfo(path).fileName() + u' ' + subject);
        co_return shareResult;
    }
};

// Keeps every toast prefixed by its level, so one list comparison checks both the level and the
// message key.
class RecordingFeedback : public OpenFileFeedback {
public:
    QStringList shown;
    void showInfo(const QString& message) override { shown.append(u"info:" + message); }
    void showError(const QString& message) override { shown.append(u"error:" + message); }
};

// Each test gets a fresh temporary directory holding a one-byte photo.jpg; the dispatcher built by
// dispatcher() translates a key to itself, so the expected toasts are plain message keys.
class PreviewActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        photo_ = dir_.path() + u"/photo.jpg";
        // The one-byte content is not image data, yet the reports expect PreviewEntryKind.image,
        // so the kind is taken from the name.
        media_fixtures::writeBytes(photo_, "x");
    }
    // Builds a new dispatcher on each call; its environment points at the fixture's opener and
    // feedback and at a reporter lambda capturing this, so the fixture must outlive every
    // dispatcher it returns.
    PreviewActionDispatcher dispatcher() {
        return PreviewActionDispatcher({&opener_, &feedback_,
                                        [this](const QString& action, PreviewEntryKind kind) {
                                            reports_.append(action + u' ' + toString(kind));
                                        },
                                        [](QStringView key) { return key.toString(); }});
    }
    QTemporaryDir dir_;
    QString photo_;
    ScriptedOpener opener_;
    RecordingFeedback feedback_;
    QStringList reports_;
    // Stands for a live view: a QPointer to it lets toasts show, while a null QPointer suppresses
    // them.
    QObject view_;
};

TEST_F(PreviewActionTest, EscalationSteps) {
    using K = OpenFileResult::Kind;
    struct Case {
        const char* name;
        std::deque<K> opens;
        bool share;
        QStringList toasts;
        QStringList reports;
    };
    // Per case: the opener's queued answers, the share result, then the expected toasts and
    // reports. For example, in "share sheet" two errors use up both opens, share returns true, and
    // the result is one info toast and a share report.
    const std::vector<Case> cases = {
        {"default app opens", {K::done}, false, {}, {u"open_with PreviewEntryKind.image"_qs}},
        {"generic opener opens",
         {K::noAppToOpen, K::done},
         false,
         {u"info:openFile.fallbackToGeneric"_qs},
         {u"open_with PreviewEntryKind.image"_qs}},
        {"share sheet",
         {K::error, K::error},
         true,
         {u"info:openFile.sharePanelOpened"_qs},
         {u"share PreviewEntryKind.image"_qs}},
        {"nothing works", {K::error, K::error}, false, {u"error:openFile.openFailed"_qs}, {}},
    };
    // The fixture is reused across cases, so the queue, the share result and both recorders are
    // reset each time; opener_.calls keeps growing because no case reads it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener_.opens = c.opens;
        opener_.shareResult = c.share;
        feedback_.shown.clear();
        reports_.clear();
        QPointer<QObject> view(&view_);
        // dispatcher() makes a fresh dispatcher per case, so no state inside the dispatcher
        // carries over between cases.
        await(dispatcher().openFile(photo_, view));
        EXPECT_EQ(feedback_.shown, c.toasts);
        EXPECT_EQ(reports_, c.reports);
    }
}

// The default environment tells each open to the reporter it is handed.
TEST_F(PreviewActionTest, TheDefaultEnvironmentReportsToTheReporterItIsHanded) {
    // No app at first, then done: the second open succeeds.
    opener_.opens = {OpenFileResult::Kind::noAppToOpen, OpenFileResult::Kind::done};
    // Unlike dispatcher(), no key translator is passed here, so only the toast's level is checked,
    // not its text.
    PreviewActionDispatcher dispatcher(PreviewActionDispatcher::defaultEnvironment(
        &opener_, &feedback_, [this](const QString& action, PreviewEntryKind kind) {
            reports_.append(action + u' ' + toString(kind));
        }));
    await(dispatcher.openFile(photo_, QPointer<QObject>(&view_)));
    EXPECT_EQ(reports_, (QStringList{u"open_with PreviewEntryKind.image"_qs}));
    ASSERT_EQ(feedback_.shown.size(), 1);
    EXPECT_TRUE(feedback_.shown[0].startsWith(u"info:"_qs));
}

TEST_F(PreviewActionTest, UnknownTypeIsOpenedAsAnyTypeTwice) {
    const QString odd = dir_.path() + u"/data.zzqq";
    media_fixtures::writeBytes(odd, "x");
    await(dispatcher().openFile(odd, QPointer<QObject>(&view_)));
    EXPECT_EQ(opener_.calls.mid(0, 2),
              (QStringList{u"open data.zzqq */*"_qs, u"open data.zzqq */*"_qs}));
    EXPECT_EQ(opener_.calls[2], u"share data.zzqq openFile.shareSubject");
}

TEST_F(PreviewActionTest, MissingFilesAndGoneViews) {
    // A missing file stops before any opener call: one error toast and no report.
    await(dispatcher().openFile(dir_.path() + u"/gone.jpg", QPointer<QObject>(&view_)));
    EXPECT_EQ(feedback_.shown, (QStringList{u"error:transferPreview.missingFile"_qs}));
    EXPECT_TRUE(reports_.isEmpty());
    EXPECT_TRUE(opener_.calls.isEmpty());

    // Without a live view the outcome is still counted, but no toast appears.
    feedback_.shown.clear();
    // The first attempt fails and the second succeeds; the report is still recorded although the
    // view is null.
    opener_.opens = {OpenFileResult::Kind::error, OpenFileResult::Kind::done};
    await(dispatcher().openFile(photo_, QPointer<QObject>()));
    EXPECT_TRUE(feedback_.shown.isEmpty());
    EXPECT_EQ(reports_, (QStringList{u"open_with PreviewEntryKind.image"_qs}));

    // An entry without a local path does nothing visible.
    opener_.calls.clear();
    // The entry has a fileId but no localPath, so the opener is never reached.
    PreviewEntry entry;
    entry.fileId = 9;
    await(dispatcher().openFileEntry(QPointer<QObject>(&view_), entry));
    EXPECT_TRUE(opener_.calls.isEmpty());
}

// Fake reveal platform: records the mode and the bare name, runs the optional during hook while
// the reveal is in progress so a test can change the file system meanwhile, and returns exitCode
// as the outcome.
class RecordingReveal : public FileRevealPlatform {
public:
    QStringList calls;
    int exitCode = 0;
    std::function<void()> during;
    QCoro::Task<Outcome> reveal(QString path, bool asFolder) override {
        calls.append((asFolder ? u"folder " : u"file ") + QFileInfo(path).fileName());
        if (during) {
            during();
        }
        // The int converts to Outcome; with exitCode 1 the helper reports failed, as the tests
        // below expect.
        co_return exitCode;
    }
};

TEST(DesktopFileReveal, ResultsByPathAndExitCode) {
    QTemporaryDir dir;
    const QString file = dir.path() + u"/a.txt";
    media_fixtures::writeBytes(file, "x");
    RecordingReveal platform;
    DesktopFileRevealHelper helper(&platform);

    // Empty and nonexistent paths give missingPath without reaching the platform.
    EXPECT_EQ(await(helper.revealInFileManager(QString())), DesktopFileRevealResult::missingPath);
    EXPECT_EQ(await(helper.revealInFileManager(dir.path() + u"/none")),
              DesktopFileRevealResult::missingPath);
    EXPECT_TRUE(platform.calls.isEmpty());

    // A folder, a file, and the same file with the second argument true all succeed; mid(1) skips
    // the folder's entry because its name is the temporary directory's random name.
    EXPECT_EQ(await(helper.revealInFileManager(dir.path())), DesktopFileRevealResult::success);
    EXPECT_EQ(await(helper.revealInFileManager(file)), DesktopFileRevealResult::success);
    EXPECT_EQ(await(helper.revealInFileManager(file, true)), DesktopFileRevealResult::success);
    EXPECT_EQ(platform.calls.mid(1), (QStringList{u"file a.txt"_qs, u"folder a.txt"_qs}));

    // With exit code 1 and the file still present, the result is failed.
    platform.exitCode = 1;
    EXPECT_EQ(await(helper.revealInFileManager(file)), DesktopFileRevealResult::failed);
    // The hook deletes the file while the command runs; the path is checked again after the
    // failure, and the missing file turns the result into missingPath instead of failed.
    platform.during = [&file] { QFile::remove(file); };
    EXPECT_EQ(await(helper.revealInFileManager(file)), DesktopFileRevealResult::missingPath);
}

TEST(DesktopFileReveal, ALinkIsWhatItPointsTo) {
    QTemporaryDir dir;
    const QString file = dir.path() + u"/a.txt";
    media_fixtures::writeBytes(file, "x");
    // QFile::link makes symlinks; the dangling one points at a file that is never created.
    ASSERT_TRUE(QFile::link(dir.path() + u"/gone.txt", dir.path() + u"/dangling"));
    ASSERT_TRUE(QFile::link(file, dir.path() + u"/to-file"));
    ASSERT_TRUE(QFile::link(dir.path(), dir.path() + u"/to-folder"));
    RecordingReveal platform;
    DesktopFileRevealHelper helper(&platform);

    // The dangling link gives missingPath and never reaches the platform, while each working link
    // is revealed in its target's mode (file or folder) under the link's own name.
    EXPECT_EQ(await(helper.revealInFileManager(dir.path() + u"/dangling")),
              DesktopFileRevealResult::missingPath);
    EXPECT_EQ(await(helper.revealInFileManager(dir.path() + u"/to-file")),
              DesktopFileRevealResult::success);
    EXPECT_EQ(await(helper.revealInFileManager(dir.path() + u"/to-folder")),
              DesktopFileRevealResult::success);
    EXPECT_EQ(platform.calls, (QStringList{u"file to-file"_qs, u"folder to-folder"_qs}));
}

TEST(DesktopFileReveal, PathChecksRunOffTheCallingThread) {
    QTemporaryDir dir;
    const QString file = dir.path() + u"/a.txt";
    media_fixtures::writeBytes(file, "x");
    QList<QThread*> threads;
    QMutex lock;
    RecordingReveal platform;
    platform.exitCode = 1;
    // The second argument replaces the path probe; this one records the calling thread under a
    // mutex, since calls come from other threads, then defers to probeRevealPath.
    DesktopFileRevealHelper helper(&platform, [&](const QString& path) {
        const QMutexLocker locked(&lock);
        threads.append(QThread::currentThread());
        return probeRevealPath(path);
    });

    // Exit code 1 makes the command fail, so the probe runs twice.
    EXPECT_EQ(await(helper.revealInFileManager(file)), DesktopFileRevealResult::failed);
    // Before the command and again after it failed.
    ASSERT_EQ(threads.size(), 2);
    EXPECT_FALSE(threads.contains(QThread::currentThread()));
}

TEST(DesktopFileReveal, CommandsTakeThePathAsOneArgumentWithoutAShell) {
    QTemporaryDir dir;
    // The name holds a space, a semicolon, a command substitution and both kinds of quote; split
    // by a shell, it would become several arguments and would run touch.
    const QString odd = dir.path() + u"/a b; touch $(echo pwned) '\".txt";
    media_fixtures::writeBytes(odd, "x");
    // "test -e <path>" succeeds only when the path arrives whole.
    ProcessFileRevealPlatform existsCheck(QStringLiteral("test"), {QStringLiteral("-e")});
    DesktopFileRevealHelper helper(&existsCheck);
    EXPECT_EQ(await(helper.revealInFileManager(odd)), DesktopFileRevealResult::success);
    // No pwned file appeared in the working directory, so the substitution never ran.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));

    // false exits non-zero, which gives failed.
    ProcessFileRevealPlatform failing(QStringLiteral("false"), {});
    DesktopFileRevealHelper failingHelper(&failing);
    EXPECT_EQ(await(failingHelper.revealInFileManager(odd)), DesktopFileRevealResult::failed);

    // A file manager that cannot start fails at once, long before the command's own limit.
    ProcessFileRevealPlatform missing(QStringLiteral("plimo-no-such-program"), {},
                                      std::chrono::hours(1));
    DesktopFileRevealHelper missingHelper(&missing);
    // The one-hour limit would stall the test; a filled optional holding failed within the
    // five-second bound shows that failing to start ends the task at once.
    EXPECT_EQ(task_runner::run(missingHelper.revealInFileManager(odd), std::chrono::seconds(5)),
              std::optional(DesktopFileRevealResult::failed));
}

TEST(DesktopFileReveal, ACommandThatOutrunsItsLimitIsStoppedAndFails) {
    QTemporaryDir dir;
    const QString file = dir.path() + u"/a.txt";
    media_fixtures::writeBytes(file, "x");
    // "tail -f <file>" never ends by itself.
    ProcessFileRevealPlatform hanging(QStringLiteral("tail"), {QStringLiteral("-f")},
                                      std::chrono::milliseconds(200));
    // Calling the platform directly shows the raw outcome: an error value naming the program.
    const auto outcome = task_runner::run(hanging.reveal(file, false), std::chrono::seconds(5));
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->hasError());
    EXPECT_EQ(outcome->error(), QStringLiteral("tail did not finish"));

    DesktopFileRevealHelper helper(&hanging);
    // Through the helper the same timeout maps to failed.
    EXPECT_EQ(task_runner::run(helper.revealInFileManager(file), std::chrono::seconds(5)),
              std::optional(DesktopFileRevealResult::failed));
}

}  // namespace
