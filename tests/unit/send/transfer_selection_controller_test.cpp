/*
 * Exercises TransferSelectionController through its public calls and its three item models. Each
 * test gets a fresh controller built with a fake clock, a recording telemetry sink, a no-op reveal
 * platform and a turn scheduler that counts posted steps, with an insert batch of three rows.
 * Every model is wrapped in a fatal QAbstractItemModelTester, and signal handlers record rows
 * inserted per turn, resets, busy phases, the peak scanned count and each distinct notice.
 * Additions run to completion through task_runner, or are started concurrently and polled. The
 * tests then compare row order, notices, "compose_result" reports and device and clipboard state
 * against fixed expectations.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>
#include <map>
#include <stdexcept>
#include <type_traits>

#include "media/preview/preview_facade.h"
#include "send/transfer/transfer_selection_controller.h"
#include "send_fixture.h"
#include "support/fake_clock.h"

namespace {

// Reveal requests finish at once with outcome 0 and do nothing, so no test depends on a file
// manager.
class NoRevealPlatform : public FileRevealPlatform {
public:
    QCoro::Task<Outcome> reveal(QString, bool) override { co_return 0; }
};

// Wraps addPaths in a task that yields true only after the addition completes. Tests that start
// several additions with task_runner::start can then poll each one's value to see when it has
// finished.
QCoro::Task<bool> addAndFinish(TransferSelectionController* controller, QStringList paths,
                               QString source, bool folder = false) {
    co_await controller->addPaths(std::move(paths), std::move(source), folder);
    co_return true;
}

// The event loop's turns, counted.
class CountingTurns : public TurnScheduler {
public:
    // Counts the step before forwarding it to the real event loop, so `posted` serves as the index
    // of the current turn. The rowsInserted handler files rows under this index.
    void post(std::function<void()> next) override {
        ++posted;
        TurnScheduler::eventLoop().post(std::move(next));
    }
    int posted = 0;
};

class SelectionTest : public ::testing::Test {
protected:
    // Kept small so a handful of files spans several batches. For example, 4 new rows need (4+2)/3
    // = 2 turns.
    static constexpr int kBatch = 3;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        makeController();
    }
    // The testers go first because they watch the controller's models. The controller goes next,
    // and drainEvents then runs any work still queued on the loop.
    void TearDown() override {
        testers.clear();
        controller.reset();
        task_runner::drainEvents();
    }

    // Also called once per table case, so every case starts with a new controller, fresh testers
    // and zeroed counters. The sink and the scheduler's `posted` count are not reset and carry
    // over between cases.
    void makeController() {
        testers.clear();
        controller.reset();
        TransferSelectionController::Options options;
        options.preview = new PreviewFacade(
            PreviewThumbnailService::Options{dir.filePath(QStringLiteral("thumbs")), {}});
        options.revealPlatform = &reveal;
        options.clock = &clock;
        options.progressIntervalMs = 5;
        options.turns = &turns;
        options.insertBatchSize = kBatch;
        controller = std::make_unique<TransferSelectionController>(sink, options);
        // Fatal mode aborts the test at the first inconsistent model signal sequence from any of
        // the three models.
        for (auto* model :
             {controller->items(), controller->listItems(), controller->mediaItems()}) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        }
        processingPhases = 0;
        wasProcessing = false;
        maxScanned = 0;
        notices.clear();
        insertedPerTurn.clear();
        resets = 0;
        idleInserts = 0;
        // Handlers are attached only after the counters are zeroed, so nothing from an earlier
        // controller leaks into them.
        connect();
    }

    void connect() {
        QObject::connect(controller->items(), &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             // Adds the inserted row span to the current turn's total. A row
                             // inserted while the controller does not report itself busy also
                             // counts as an idle insert.
                             insertedPerTurn[turns.posted] += last - first + 1;
                             idleInserts += controller->isProcessingSelection() ? 0 : 1;
                         });
        QObject::connect(controller->items(), &QAbstractItemModel::modelReset,
                         [this] { ++resets; });
        QObject::connect(controller.get(), &TransferSelectionController::stateChanged, [this] {
            const auto& state = controller->state();
            // A busy phase is counted on each change from not processing to processing, not on
            // every state change.
            if (state.isProcessingSelection && !wasProcessing) {
                ++processingPhases;
            }
            wasProcessing = state.isProcessingSelection;
            maxScanned = std::max(maxScanned, state.scannedEntryCount);
            // A notice is recorded only when its id differs from the last one recorded. Repeated
            // stateChanged emissions carrying the same notice are therefore recorded once.
            if (state.notice && (notices.empty() || notices.back().id != state.notice->id)) {
                notices.push_back(*state.notice);
            }
        });
    }

    // Creates the file under the temporary directory; the default content is the single byte "x".
    QString file(const QString& name, const QByteArray& bytes = "x") {
        const QString path = dir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }
    // Returns bare file names in the order of the controller's state, so tests can compare
    // ordering directly.
    QStringList paths() const {
        QStringList shown;
        for (const auto& item : controller->state().items) {
            shown << QFileInfo(item.path()).fileName();
        }
        return shown;
    }
    // Runs the addition to completion with a fixed source label and fails the test if it does not
    // finish within 60 seconds.
    void add(const QStringList& added, bool folder = false) {
        ASSERT_TRUE(task_runner::run(controller->addPaths(added, QStringLiteral("文件"), folder),
                                     std::chrono::seconds(60)));
    }

    QTemporaryDir dir;
    FakeClock clock{QDateTime::fromMSecsSinceEpoch(1700000000000)};
    RecordingSink sink;
    NoRevealPlatform reveal;
    CountingTurns turns;
    // Rows the views were given, by the turn they came in.
    std::map<int, int> insertedPerTurn;
    int resets = 0;
    // Inserts while the selection did not say it was busy (and could be sent).
    int idleInserts = 0;
    std::unique_ptr<TransferSelectionController> controller;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    int processingPhases = 0;
    bool wasProcessing = false;
    qint64 maxScanned = 0;
    std::vector<TransferNotice> notices;
};

// Both additions are started before either runs. The second repeats b and adds a padded with
// spaces, which still matches a, so the expected result is one merged batch. That batch has three
// rows, one busy phase and one notice with id 1. Its single report has requested_count 5 (2 + 3
// paths) but added_count 3.
TEST_F(SelectionTest, AdditionsOfOneTurnAreOneBatch) {
    const QString a = file("a.txt"), b = file("b.txt"), c = file("c.txt");
    auto first = task_runner::start(addAndFinish(controller.get(), {a, b}, "拖拽"));
    auto second = task_runner::start(addAndFinish(controller.get(), {b, c, " " + a + " "}, "拖拽"));
    ASSERT_TRUE(task_runner::runUntil([&] { return first->value && second->value; }));
    EXPECT_EQ(paths(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(processingPhases, 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, QStringLiteral("Added 3 items"));
    EXPECT_EQ(notices[0].id, 1);
    const auto compose = sink.named(QStringLiteral("compose_result"));
    ASSERT_EQ(compose.size(), 1u);
    EXPECT_EQ(compose[0].fields["requested_count"], 5);
    EXPECT_EQ(compose[0].fields["added_count"], 3);
    EXPECT_EQ(compose[0].fields["file_count"], 3);
}

// A selection reports to the telemetry it is handed (as above): one cannot be made without it.
static_assert(
    !std::is_constructible_v<TransferSelectionController, TransferSelectionController::Options>);

// Re-adding a known path together with a blank and a null string starts no busy phase and yields
// the info notice. The folder path with a trailing "/" then counts as new, giving a count of 2 (a
// plus the folder).
TEST_F(SelectionTest, KnownOrBlankPathsAddNothing) {
    const QString a = file("a.txt");
    add({a});
    processingPhases = 0;
    add({a, QStringLiteral("   "), QString()});
    EXPECT_EQ(processingPhases, 0);
    EXPECT_EQ(controller->noticeMessage(), QStringLiteral("No new items added"));
    EXPECT_EQ(controller->noticeKind(), int(TransferNoticeKind::info));
    // A trailing "/" makes another path.
    add({dir.path() + QStringLiteral("/")});
    EXPECT_EQ(controller->itemCount(), 2);
}

// The folder added last is placed ahead of the earlier files. The list model holds the three
// non-media rows and the media model holds the photo. Removing a file is expected to shrink the
// list without any model reset.
TEST_F(SelectionTest, FoldersComeFirstAndTheViewsFollowRowByRow) {
    add({file("photo.jpg"), file("notes.txt")});
    // This local spy shadows the fixture's reset counter and only sees resets from this point on.
    QSignalSpy resets(controller->items(), &QAbstractItemModel::modelReset);
    QDir().mkpath(dir.filePath(QStringLiteral("album")));
    add({dir.filePath(QStringLiteral("album")), file("late.txt")}, true);
    EXPECT_EQ(paths(), (QStringList{"album", "photo.jpg", "notes.txt", "late.txt"}));
    EXPECT_EQ(controller->listItems()->count(), 3);
    EXPECT_EQ(controller->mediaItems()->count(), 1);
    const auto compose = sink.named(QStringLiteral("compose_result")).back();
    EXPECT_EQ(compose.fields["folder_count"], 1);
    ASSERT_TRUE(
        task_runner::run(controller->removeItem(dir.filePath(QStringLiteral("notes.txt")))));
    EXPECT_EQ(controller->noticeMessage(), QStringLiteral("Removed notes.txt"));
    EXPECT_EQ(controller->listItems()->count(), 2);
    EXPECT_EQ(resets.count(), 0);
}

// However large, an addition ends as one addition: the same rows in the same order (folders
// first, blanks and known paths dropped), one report and one notice. On the way the views get at
// most a batch of rows per turn of the event loop, never a reset, and the selection stays busy.
TEST_F(SelectionTest, AnAdditionEntersABatchPerTurnAndEndsTheSame) {
    // Names starting with "dir" are folders, " " is a blank path, "~" pads a path with spaces.
    struct Case {
        // Each entry in before, added and expected is a short name resolved by pathsOf under the
        // case's own subdirectory.
        const char* name;
        QStringList before;
        QStringList added;
        QStringList expected;
        int addedCount;  // 0: nothing new
    };
    // In "duplicates and blanks", "~b" trims to b and the later "b" repeats it, so only b, c, d
    // and e are new (4), while requested_count is all 8 given paths. In "folders among several
    // batches", all three folders lead, followed by the files in the order they were given.
    const std::vector<Case> cases = {
        {"one batch", {}, {"a", "b", "c"}, {"a", "b", "c"}, 3},
        {"a batch and one", {}, {"a", "b", "c", "d"}, {"a", "b", "c", "d"}, 4},
        {"folders among several batches",
         {"x", "dirA"},
         {"f1", "dirB", "f2", "f3", "dirC", "f4", "f5"},
         {"dirA", "dirB", "dirC", "x", "f1", "f2", "f3", "f4", "f5"},
         7},
        {"duplicates and blanks",
         {"a"},
         {"a", "b", "~b", " ", "c", "b", "d", "e"},
         {"a", "b", "c", "d", "e"},
         4},
        {"nothing new", {"a", "b", "c", "d"}, {"~a", " ", "b"}, {"a", "b", "c", "d"}, 0},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        const QString root = dir.filePath(QStringLiteral("case%1").arg(n));
        // Blank names are passed unchanged, and names starting with "dir" become created folders.
        // Every other name becomes a one-byte file, and a "~" is stripped from the path and
        // replaced by one leading and two trailing spaces.
        const auto pathsOf = [&](const QStringList& names) {
            QStringList given;
            for (const QString& name : names) {
                const QString path =
                    root + QLatin1Char('/') + QString(name).remove(QLatin1Char('~'));
                if (name.trimmed().isEmpty()) {
                    given << name;
                } else if (name.startsWith(QStringLiteral("dir"))) {
                    QDir().mkpath(path);
                    given << path;
                } else {
                    writeBytes(path, "x");
                    given << (name.startsWith(QLatin1Char('~')) ? " " + path + "  " : path);
                }
            }
            return given;
        };
        // Each case uses the root case<n>, so files from earlier cases never collide with this
        // case's names.
        makeController();
        if (!c.before.isEmpty()) {
            add(pathsOf(c.before));
            controller->clearNotice();  // shown, as the page does
        }
        processingPhases = 0;
        notices.clear();
        insertedPerTurn.clear();
        // The sink outlives makeController, so reports are counted relative to this snapshot
        // rather than from zero.
        const auto reports = sink.named(QStringLiteral("compose_result")).size();
        add(pathsOf(c.added));

        EXPECT_EQ(paths(), c.expected);
        EXPECT_FALSE(controller->isProcessingSelection());
        ASSERT_EQ(notices.size(), 1u);
        const auto compose = sink.named(QStringLiteral("compose_result"));
        // With nothing new there is no busy phase and no extra report; only the notice is checked.
        if (c.addedCount == 0) {
            EXPECT_EQ(notices[0].message, QStringLiteral("No new items added"));
            EXPECT_EQ(processingPhases, 0);
            EXPECT_EQ(compose.size(), reports);
            continue;
        }
        EXPECT_EQ(notices[0].message, QStringLiteral("Added %1 items").arg(c.addedCount));
        EXPECT_EQ(processingPhases, 1);
        ASSERT_EQ(compose.size(), reports + 1);
        EXPECT_EQ(compose.back().fields["requested_count"], int(c.added.size()));
        EXPECT_EQ(compose.back().fields["added_count"], c.addedCount);
        int inserted = 0;
        // No turn may receive more than a batch of rows.
        for (const auto& [turn, rows] : insertedPerTurn) {
            EXPECT_LE(rows, kBatch) << "turn " << turn;
            inserted += rows;
        }
        EXPECT_EQ(inserted, c.addedCount);
        // The number of turns with inserts must equal the batch count rounded up. For example, 7
        // added rows give (7+2)/3 = 3 turns.
        EXPECT_EQ(int(insertedPerTurn.size()), (c.addedCount + kBatch - 1) / kBatch);
        EXPECT_EQ(resets, 0);
        // Zero idle inserts means every row arrived while the selection still reported itself
        // busy.
        EXPECT_EQ(idleInserts, 0);
    }
}

TEST_F(SelectionTest, SizeTexts) {
    // The expected texts follow 1024-based units with one decimal below 10 and none from 10 up.
    // For example, 1536/1024 = 1.5 gives "1.5 kB" and 10000/1024 ≈ 9.77 gives "9.8 kB". 1048575
    // bytes stays in kB as "1024 kB" until a full 1048576.
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "0 B"},       {1023, "1023 B"},     {1536, "1.5 kB"},    {10000, "9.8 kB"},
        {10240, "10 kB"}, {1048575, "1024 kB"}, {1048576, "1.0 MB"}, {1073741824, "1.0 GB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(TransferFileOpsService::formatSize(bytes), text) << bytes;
    }
    // A folder counts the regular files below it.
    file("tree/a.bin", QByteArray(6000, 'a'));
    file("tree/deep/b.bin", QByteArray(4000, 'b'));
    EXPECT_EQ(TransferFileOpsService::resolvePathNow(dir.filePath(QStringLiteral("tree"))).sizeText,
              QStringLiteral("9.8 kB"));
}

// Paths that cannot be measured are still added, with "--" and their kind by name.
TEST_F(SelectionTest, BadPathsAreAddedWithoutASize) {
    // The loop folder holds one 5-byte file plus two links back to itself. The expected "5 B"
    // means the file is counted once despite the cycle.
    const QString loop = dir.filePath(QStringLiteral("loop"));
    file("loop/five.txt", "12345");
    ASSERT_EQ(::symlink(".", QFile::encodeName(loop + QStringLiteral("/again")).constData()), 0);
    ASSERT_EQ(::symlink("../loop", QFile::encodeName(loop + QStringLiteral("/up")).constData()), 0);
    const QString locked = dir.filePath(QStringLiteral("locked"));
    file("locked/inner/secret.txt");
    // With mode 0 the inner folder cannot be read (except by root), so measuring "locked" is
    // expected to fail.
    ASSERT_EQ(::chmod(QFile::encodeName(locked + QStringLiteral("/inner")).constData(), 0), 0);

    // Two of these paths do not exist. Permissions are restored right after the addition so the
    // temporary directory can be removed.
    add({dir.filePath(QStringLiteral("gone.jpg")), dir.filePath(QStringLiteral("gone.bin")), loop,
         locked});
    ::chmod(QFile::encodeName(locked + QStringLiteral("/inner")).constData(), 0700);

    // Keyed by display name; a name that is missing reads back as a default pair and fails its
    // comparison.
    std::map<QString, std::pair<TransferSelectedItemKind, QString>> shown;
    for (const auto& item : controller->state().items) {
        shown[item.displayName()] = {item.kind(), item.sizeText()};
    }
    using Kind = TransferSelectedItemKind;
    EXPECT_EQ(shown[QStringLiteral("gone.jpg")], std::make_pair(Kind::image, QStringLiteral("--")));
    EXPECT_EQ(shown[QStringLiteral("gone.bin")], std::make_pair(Kind::file, QStringLiteral("--")));
    EXPECT_EQ(shown[QStringLiteral("loop")],
              std::make_pair(Kind::directory, QStringLiteral("5 B")));
    if (::geteuid() != 0) {  // root reads every folder
        EXPECT_EQ(shown[QStringLiteral("locked")],
                  std::make_pair(Kind::directory, QStringLiteral("--")));
    }
}

// When many photos come in, the thumbnail warm-up marks them all loading in one state change:
// each view gets one update for the run of marked rows, not one pass over the list per photo.
TEST_F(SelectionTest, TheWarmUpMarksEveryPhotoLoadingInOneUpdate) {
    // 40 photos followed by two text files, so the photos occupy rows 0 to 39 in the items model.
    constexpr int kPhotos = 40;
    QStringList added;
    for (int i = 0; i < kPhotos; ++i) {
        added << file(QStringLiteral("p%1.jpg").arg(i));
    }
    added << file(QStringLiteral("a.txt")) << file(QStringLiteral("b.txt"));

    struct Marks {
        int updates = 0;
        int rows = 0;
    };
    std::map<QAbstractItemModel*, Marks> marks;
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(controller->items()),
                                      static_cast<QAbstractItemModel*>(controller->mediaItems())}) {
        // Only updates whose first row is marked loading are counted, each adding the length of
        // its row span.
        QObject::connect(model, &QAbstractItemModel::dataChanged,
                         [model, &marks](const QModelIndex& first, const QModelIndex& last) {
                             if (first.data(TransferSelectionItemsModel::LoadingRole).toBool()) {
                                 ++marks[model].updates;
                                 marks[model].rows += last.row() - first.row() + 1;
                             }
                         });
    }
    int markingStates = 0;
    qsizetype loadingBefore = 0;
    // Counts state changes that raise the number of loading items; a single marking pass gives
    // exactly 1.
    QObject::connect(controller.get(), &TransferSelectionController::stateChanged, [&] {
        qsizetype loading = 0;
        for (const auto& item : controller->state().items) {
            loading += item.loading() ? 1 : 0;
        }
        markingStates += loading > loadingBefore ? 1 : 0;
        loadingBefore = loading;
    });

    add(added);

    EXPECT_EQ(markingStates, 1);
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(controller->items()),
                                      static_cast<QAbstractItemModel*>(controller->mediaItems())}) {
        // One update per model covering all 40 rows shows the photos were marked as one contiguous
        // range.
        EXPECT_EQ(marks[model].updates, 1);
        EXPECT_EQ(marks[model].rows, kPhotos);
    }
    EXPECT_EQ(resets, 0);
}

// A large folder is read off the UI thread: the loop keeps turning and the count of entries
// read so far is published while it runs.
TEST_F(SelectionTest, AHundredThousandEntriesCanBeFollowedWhileTheyAreRead) {
    const QString big = dir.filePath(QStringLiteral("big"));
    // 100 subfolders of 999 empty files each, plus the 100 subfolders themselves, make 100,000
    // entries. Because every file is empty, the expected size text is "0 B".
    for (int folder = 0; folder < 100; ++folder) {
        const QString sub = big + QStringLiteral("/d%1").arg(folder);
        ASSERT_TRUE(QDir().mkpath(sub));
        const QByteArray prefix = QFile::encodeName(sub + QStringLiteral("/f"));
        for (int i = 0; i < 999; ++i) {
            const QByteArray name = prefix + QByteArray::number(i);
            const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    // This local counter shadows the fixture's scheduler. A zero-interval timer ticks on every
    // loop turn, so more than one tick shows the loop kept running during the scan.
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    ticker.start(0);
    bool sawDirectoryFlag = false;
    QObject::connect(controller.get(), &TransferSelectionController::stateChanged, [&] {
        sawDirectoryFlag = sawDirectoryFlag || controller->isProcessingDirectory();
    });
    add({big}, true);
    ticker.stop();
    EXPECT_TRUE(sawDirectoryFlag);
    EXPECT_GT(turns, 1);
    EXPECT_GT(maxScanned, 0);
    ASSERT_EQ(controller->itemCount(), 1);
    EXPECT_EQ(controller->state().items[0].sizeText(), QStringLiteral("0 B"));
    EXPECT_FALSE(controller->isProcessingSelection());
}

// The addition is started but closing runs first. The started task still completes, but no row
// appears, and additions after closing are ignored as well.
TEST_F(SelectionTest, ClosingDropsQueuedAdditions) {
    const QString a = file("a.txt");
    auto adding = task_runner::start(addAndFinish(controller.get(), {a}, "文件"));
    ASSERT_TRUE(task_runner::run(controller->close()));
    ASSERT_TRUE(task_runner::runUntil([&] { return adding->value.has_value(); }));
    task_runner::drainEvents();
    EXPECT_EQ(controller->itemCount(), 0);
    EXPECT_TRUE(controller->isClosed());
    add({a});
    EXPECT_EQ(controller->itemCount(), 0);
}

// A drop or a choice while a send is being prepared is not lost: it waits, and joins the
// selection once the send has left (after a sent selection was cleared, it is the new one).
// Device choices made meanwhile are ignored.
TEST_F(SelectionTest, WhileSendingAdditionsWaitAndDeviceChoicesAreIgnored) {
    struct Case {
        const char* what;
        bool sentAndCleared;
        QStringList after;
    };
    // Either way, the queued drop and choice join afterwards. Only whether a.txt remains depends
    // on clearing the sent selection.
    const Case cases[] = {
        {"the send left and its selection was cleared", true, {"b.txt", "c.txt"}},
        {"the send failed and the selection stays", false, {"a.txt", "b.txt", "c.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets state left over from the previous case before building the next one.
        task_runner::run(controller->clearSelection(false));
        add({file("a.txt")});
        controller->selectDevice(QStringLiteral("dev"));
        // The two additions below are made while sending; after drainEvents neither has finished,
        // and the count stays at 1.
        controller->setSending(true);
        auto dropped = task_runner::start(addAndFinish(controller.get(), {file("b.txt")}, "拖拽"));
        auto chosen = task_runner::start(addAndFinish(controller.get(), {file("c.txt")}, "文件"));
        task_runner::drainEvents();
        // A device choice made while sending is expected to leave "dev" selected.
        controller->selectDevice(QStringLiteral("other"));
        EXPECT_EQ(controller->itemCount(), 1);
        EXPECT_EQ(controller->selectedDeviceId(), QStringLiteral("dev"));
        EXPECT_FALSE(controller->canSend());
        EXPECT_FALSE(dropped->value.has_value());
        // The person is told the drop waits.
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back().message, QStringLiteral("Added once the send has left"));
        EXPECT_EQ(notices.back().kind, TransferNoticeKind::info);
        if (c.sentAndCleared) {
            // Clears the sent selection before sending ends, so the waiting additions form the new
            // selection (b.txt, c.txt).
            ASSERT_TRUE(task_runner::run(controller->clearSent(std::nullopt)));
        }
        controller->setSending(false);
        ASSERT_TRUE(task_runner::runUntil([&] { return dropped->value && chosen->value; }));
        EXPECT_EQ(paths(), c.after);
    }
}

TEST_F(SelectionTest, DeviceChoiceFollowsTheSelection) {
    // With nothing selected the choice is ignored and the device stays empty.
    controller->selectDevice(QStringLiteral("dev"));
    EXPECT_EQ(controller->selectedDeviceId(), QString());  // nothing selected yet

    const QString a = file("a.txt");
    add({a});
    controller->selectDevice(QStringLiteral("dev"));
    EXPECT_TRUE(controller->canSend());
    controller->selectDevice(QStringLiteral("dev"));
    EXPECT_EQ(controller->selectedDeviceId(), QString());  // the same id toggles it off

    controller->selectDevice(QStringLiteral("dev"));
    // Removing the last item keeps the device. The clearSelection that follows, with nothing left,
    // keeps it too and emits no new notice, since the id is unchanged.
    ASSERT_TRUE(task_runner::run(controller->removeItem(a)));
    EXPECT_EQ(controller->selectedDeviceId(), QStringLiteral("dev"));  // the last item went
    const qint64 lastNotice = controller->noticeId();
    ASSERT_TRUE(task_runner::run(controller->clearSelection()));
    EXPECT_EQ(controller->selectedDeviceId(), QStringLiteral("dev"));
    EXPECT_EQ(controller->noticeId(), lastNotice);

    add({a});
    // With a file and clipboard text present, clearing drops both resources and the device and
    // announces it.
    controller->setClipboardText(QStringLiteral("hello"));
    ASSERT_TRUE(task_runner::run(controller->clearSelection()));
    EXPECT_FALSE(controller->hasSelectedResources());
    EXPECT_EQ(controller->selectedDeviceId(), QString());
    EXPECT_EQ(controller->noticeMessage(), QStringLiteral("Selection cleared"));
}

TEST_F(SelectionTest, ClipboardTextAndNoticeIds) {
    // A whitespace-only text and an empty text each yield a notice, with ids numbered 1 and 2 in
    // order; only the second message is checked.
    ASSERT_TRUE(task_runner::run(controller->addPathsFromClipboardText(QStringLiteral(" \n "))));
    ASSERT_TRUE(task_runner::run(controller->addPathsFromClipboardText(QStringLiteral(""))));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].id, 1);
    EXPECT_EQ(notices[1].id, 2);
    EXPECT_EQ(notices[1].message, QStringLiteral("Clipboard is empty"));

    // Text that only looks like a path becomes trimmed clipboard text and never becomes an item.
    ASSERT_TRUE(task_runner::run(
        controller->addPathsFromClipboardText(QStringLiteral("  /not/a/path.txt  "))));
    EXPECT_EQ(controller->clipboardText(), QStringLiteral("/not/a/path.txt"));
    EXPECT_EQ(controller->itemCount(), 0);
    EXPECT_EQ(controller->noticeMessage(), QStringLiteral("Clipboard text added"));
    controller->removeClipboardText();
    EXPECT_FALSE(controller->hasClipboardText());
    EXPECT_EQ(controller->noticeMessage(), QStringLiteral("Clipboard text removed"));
}

}  // namespace
