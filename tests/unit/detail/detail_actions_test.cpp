// Opening, revealing and copying items of the detail page, with the texts a person sees.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "media/preview/preview_action_dispatcher.h"
#include "unit/detail/detail_fixture.h"

using namespace detail_test;
using namespace Qt::StringLiterals;

namespace {

// Records each opened path and reports success at once. Sharing always answers false.
class RecordingOpener : public FileOpenPlatform {
public:
    QStringList opened;
    QCoro::Task<OpenFileResult> open(QString path, QString) override {
        opened.append(path);
        co_return OpenFileResult{OpenFileResult::Kind::done, {}};
    }
    QCoro::Task<bool> share(QString, QString) override { co_return false; }
};

// Records each revealed path and returns exitCode as the outcome. A test sets exitCode to 1 to
// make the file manager fail.
class RecordingReveal : public FileRevealPlatform {
public:
    QStringList revealed;
    int exitCode = 0;
    QCoro::Task<Outcome> reveal(QString path, bool) override {
        revealed.append(path);
        co_return exitCode;
    }
};

// Prefixes each message with "info:" or "error:", so one string comparison checks both the kind
// and the text. It writes into the fixture's toasts list.
class ToastFeedback : public OpenFileFeedback {
public:
    explicit ToastFeedback(QStringList& toasts) : toasts_(toasts) {}
    void showInfo(const QString& message) override { toasts_.append(u"info:"_s + message); }
    void showError(const QString& message) override { toasts_.append(u"error:"_s + message); }

private:
    QStringList& toasts_;
};

// The real opener and reveal helpers over `opener` and `revealer`; copies go to `copies`.
class RealFileActions : public DetailFileActions {
public:
    // Holds only references. In the fixture every referenced member is declared before realFiles,
    // so each one is built before it is bound here.
    RealFileActions(FileOpenPlatform& opener, OpenFileFeedback& feedback,
                    FileRevealPlatform& revealer, const TextCatalogue& texts,
                    DetailFileActions& copies)
        : opener_(opener),
          feedback_(feedback),
          revealer_(revealer),
          texts_(texts),
          copies_(copies) {}

    // Builds a dispatcher for each open, over the recording opener and feedback. Its text lookup
    // resolves each key through the catalogue with no arguments, which produces the exact texts
    // the tests compare against.
    QCoro::Task<void> openFile(QString path, QPointer<QObject> context) override {
        const TextCatalogue& texts = texts_;
        PreviewActionDispatcher dispatcher({&opener_, &feedback_, {}, [&texts](QStringView key) {
                                                return texts.text(key.toString(), {});
                                            }});
        co_await dispatcher.openFile(std::move(path), std::move(context));
    }
    // A fresh reveal helper for each call, over the recording revealer. Its result is passed back
    // unchanged.
    QCoro::Task<DesktopFileRevealResult> reveal(QString path, bool isDirectory) override {
        DesktopFileRevealHelper helper(&revealer_);
        co_return co_await helper.revealInFileManager(std::move(path), isDirectory);
    }
    // Copies go to the fixture's own copy action, which records them in `copied`.
    void copyText(const QString& text) override { copies_.copyText(text); }

private:
    FileOpenPlatform& opener_;
    OpenFileFeedback& feedback_;
    FileRevealPlatform& revealer_;
    const TextCatalogue& texts_;
    DetailFileActions& copies_;
};

// Expected toasts, written in ToastFeedback's "kind:message" form.
constexpr QLatin1StringView kMissing(
    "error:Can't find this item. It may have been moved or deleted.");
constexpr QLatin1StringView kLocationMissing(
    "error:The original file location is missing or the file was moved");

}  // namespace

// The page's actions with the real opener and reveal helpers over recording platforms.
class DetailActionsTest : public DetailTest {
protected:
    // present.txt is written with one byte. gone.txt is only a path and is never created, which
    // stands for a file removed after it arrived.
    void SetUp() override {
        DetailTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        present = dir.filePath(u"present.txt"_s);
        QFile file(present);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        gone = dir.filePath(u"gone.txt"_s);
    }

    // The same services the fixture uses, except the file actions are the real helpers over the
    // recording platforms.
    TransferDetailServices realActions() {
        return {.pages = *pages,
                .files = realFiles,
                .toasts = *this,
                .texts = *texts,
                .thumbnails = thumbnails.builder()};
    }

    // Opens a page listing `items` (all in the root) of a transfer in this state.
    TransferDetailController& page(
        QList<Item> items,
        core2app_entity::TransferStatus status = core2app_entity::TRANSFER_STATUS_COMPLETED) {
        // Serves a receive transfer in the given status. Every item sits at the root, with an
        // empty parent.
        server->setDirection(core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE, status);
        server->setCounts(0, static_cast<uint32_t>(items.size()), 0);
        server->setItems(core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, {}, items);
        // The page is opened first, then serveAll answers the requests it made, so the tree is
        // filled when this returns.
        auto& c = open(0, 42, realActions());
        server->serveAll();
        return c;
    }

    // Chooses `value` in the menu of `row` right away.
    static void trigger(TransferDetailController& c, int row, const QString& value) {
        // Resolves the key for the row as it stands now, then chooses the value at once.
        c.triggerMenu(u"tree"_s, c.menuKey(u"tree"_s, row), value);
    }

    // Each entry becomes "value=label", where label is the part after the key's first dot.
    // Disabled entries get " (off)". For example, value "reveal", key "k.openOriginalLocation",
    // disabled gives "reveal=openOriginalLocation (off)".
    QStringList menu(TransferDetailController& c, int row) {
        QStringList entries;
        for (const auto& entry : c.menuEntries(u"tree"_s, row)) {
            const auto map = entry.toMap();
            entries.append(map[u"value"_s].toString() + u'=' +
                           map[u"labelKey"_s].toString().section(u'.', 1) +
                           (map[u"enabled"_s].toBool() ? u"" : u" (off)"));
        }
        return entries;
    }

    QTemporaryDir dir;
    QString present;
    QString gone;
    RecordingOpener opener;
    RecordingReveal revealer;
    ToastFeedback feedback{toasts};
    // Declared last, so opener, feedback and revealer already exist when this binds to them.
    RealFileActions realFiles{opener, feedback, revealer, *texts, *this};
};

// A missing file: opening it gives a toast and never reaches the opener. The reveal entry is shown
// disabled, yet choosing it anyway still gives its own toast.
TEST_F(DetailActionsTest, OpeningAndRevealingAMissingFileTellWhy) {
    auto& c = page({fileItem(u"gone.txt"_s, gone), fileItem(u"present.txt"_s, present)});
    c.openRow(u"tree"_s, 0);
    task_runner::drainEvents();
    EXPECT_EQ(toasts, QStringList{kMissing});
    EXPECT_TRUE(opener.opened.isEmpty());

    EXPECT_EQ(menu(c, 0), (QStringList{u"open=open"_s, u"reveal=openOriginalLocation (off)"_s,
                                       u"copy=copyPath"_s}));
    toasts.clear();
    trigger(c, 0, u"reveal"_s);
    // The reveal looks at the disk off this thread.
    task_runner::runUntil([&] { return !toasts.isEmpty(); });
    EXPECT_EQ(toasts, QStringList{kLocationMissing});
    EXPECT_TRUE(revealer.revealed.isEmpty());

    toasts.clear();
    // The present file reaches both the opener and the file manager, with no toast.
    c.openRow(u"tree"_s, 1);
    trigger(c, 1, u"reveal"_s);
    task_runner::runUntil([&] { return !revealer.revealed.isEmpty() && !opener.opened.isEmpty(); });
    EXPECT_EQ(opener.opened, QStringList{present});
    EXPECT_EQ(revealer.revealed, QStringList{present});
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();

    // A nonzero exit from the file manager becomes an error toast.
    revealer.exitCode = 1;
    trigger(c, 1, u"reveal"_s);
    task_runner::runUntil([&] { return !toasts.isEmpty(); });
    EXPECT_EQ(toasts, QStringList{u"error:Could not open the original file location"_s});
}

TEST_F(DetailActionsTest, UnfinishedReceivesRefuseWhatDidNotArrive) {
    // Each case sets the transfer status, media or plain file, whether the item finished, and
    // whether its file is still on disk.
    struct Case {
        const char* name;
        core2app_entity::TransferStatus status;
        bool media;
        bool completed;
        bool onDisk;
        QString toast;  // "" = handed to the opener
    };
    const Case cases[] = {
        {"cancelled, file not received", core2app_entity::TRANSFER_STATUS_CANCELLED, false, false,
         true, u"info:This file wasn't fully received. Ask the sender to resend it."_s},
        {"failed, media not received", core2app_entity::TRANSFER_STATUS_FAILED, true, false, true,
         u"error:This item wasn't fully received. Ask the sender to resend it."_s},
        {"failed, file received but deleted since", core2app_entity::TRANSFER_STATUS_FAILED, false,
         true, false,
         u"error:This file can no longer be opened here. Check Files; if it isn't there, ask the "
         "sender to resend it."_s},
        {"cancelled, media received but deleted since", core2app_entity::TRANSFER_STATUS_CANCELLED,
         true, true, false,
         u"error:This item can no longer be viewed here. Check Photos; if it isn't there, ask the "
         "sender to resend it."_s},
        {"cancelled, file received and there",
         core2app_entity::TRANSFER_STATUS_CANCELLED,
         false,
         true,
         true,
         {}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // A fresh server for each case, so items served for one case are never seen by the next.
        server = std::make_unique<ItemServer>(fake);
        toasts.clear();
        opener.opened.clear();
        // The path points at present.txt or gone.txt, depending on onDisk.
        Item item = tc.media ? mediaItem(u"x.jpg"_s, tc.onDisk ? present : gone)
                             : fileItem(u"x.txt"_s, tc.onDisk ? present : gone);
        item.set_transfercompleted(tc.completed);
        auto& c = page({item}, tc.status);
        c.openRow(u"tree"_s, 0);
        task_runner::drainEvents();
        if (tc.toast.isEmpty()) {
            EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
            EXPECT_EQ(opener.opened, QStringList{present});
        } else {
            EXPECT_EQ(toasts, QStringList{tc.toast});
            EXPECT_TRUE(opener.opened.isEmpty());
        }
        // Reveal is enabled only for an item that finished and is still on disk. Entry 1 of the
        // menu is reveal.
        const bool revealable = tc.completed && tc.onDisk;
        EXPECT_EQ(menu(c, 0)[1].endsWith(u"(off)"_s), !revealable);
    }
}

TEST_F(DetailActionsTest, OnlyAPlainAbsolutePathReachesTheOpenerOrTheFileManager) {
    // Every row is refused. One has "..", although it resolves to an existing file; one is
    // relative; one ends in a newline; d.txt has no path at all.
    const QString outside = dir.path() + u"/sub/../present.txt"_s;
    QDir(dir.path()).mkdir(u"sub"_s);
    auto& c = page({fileItem(u"a.txt"_s, outside), fileItem(u"b.txt"_s, u"present.txt"_s),
                    fileItem(u"c.txt"_s, present + u"\n"_s), fileItem(u"d.txt"_s)});
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        toasts.clear();
        c.openRow(u"tree"_s, row);
        task_runner::drainEvents();
        EXPECT_EQ(toasts, QStringList{kMissing});
        EXPECT_TRUE(menu(c, row)[1].endsWith(u"(off)"_s));
        toasts.clear();
        trigger(c, row, u"reveal"_s);
        task_runner::runUntil([&] { return !toasts.isEmpty(); });
        EXPECT_EQ(toasts, QStringList{kLocationMissing});
    }
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(revealer.revealed.isEmpty());
    // The row without a path drops Copy path, leaving two entries.
    EXPECT_EQ(menu(c, 3).size(), 2) << "no Copy path without a local path";
}

TEST_F(DetailActionsTest, FoldersExpandFromTheMenuAndCopyTheirPath) {
    // With a local path set, reveal and copy are enabled for the folder.
    Item folder = folderItem(u"docs"_s, 2);
    folder.set_localpath(dir.path().toStdString());
    // The folder's children arrive as an empty page when it is expanded.
    server->setItems(core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"docs"_s, {});
    auto& c = page({folder});
    EXPECT_EQ(menu(c, 0), (QStringList{u"open=expand"_s, u"reveal=openFolderOriginalLocation"_s,
                                       u"copy=copyPath"_s}));
    // For a folder, "open" expands it rather than calling the opener. The second serveAll delivers
    // the child page.
    trigger(c, 0, u"open"_s);
    server->serveAll();
    EXPECT_TRUE(c.isExpanded(u"docs"_s));
    EXPECT_EQ(menu(c, 0)[0], u"open=collapse"_s);
    trigger(c, 0, u"copy"_s);
    // Copying records the folder's path and shows an info toast.
    EXPECT_EQ(copied, QStringList{dir.path()});
    EXPECT_EQ(toasts, QStringList{u"info:Path copied"_s});
    trigger(c, 0, u"reveal"_s);
    task_runner::runUntil([&] { return !revealer.revealed.isEmpty(); });
    EXPECT_EQ(revealer.revealed, QStringList{dir.path()});
}

// The menu acts on the item it was opened for, wherever that item is when a choice is made.
TEST_F(DetailActionsTest, TheMenuActsOnItsItemAfterRowsMove) {
    // The folder holds one child, whose file is missing.
    Item folder = folderItem(u"docs"_s, 1);
    server->setItems(core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, u"docs"_s,
                     {fileItem(u"docs/gone.txt"_s, gone)});
    auto& c = page({folder, fileItem(u"present.txt"_s, present)});
    // The key is taken while present.txt sits at row 1. Row 2 does not exist yet, so it has no
    // key.
    const QString presentKey = c.menuKey(u"tree"_s, 1);
    ASSERT_FALSE(presentKey.isEmpty());
    EXPECT_TRUE(c.menuKey(u"tree"_s, 2).isEmpty());

    // The folder's page arrives while the menu is open: its child takes row 1.
    c.toggleFolder(u"docs"_s);
    // After the expansion is served, the child takes row 1 and present.txt moves to row 2.
    server->serveAll();
    ASSERT_EQ(c.treeModel()->rowCount(), 3);
    for (const QString& value : {u"copy"_s, u"reveal"_s, u"open"_s}) {
        // All three actions use the key captured before the move, and each still acts on
        // present.txt.
        c.triggerMenu(u"tree"_s, presentKey, value);
    }
    task_runner::runUntil([&] { return !revealer.revealed.isEmpty() && !opener.opened.isEmpty(); });
    EXPECT_EQ(copied, QStringList{present});
    EXPECT_EQ(revealer.revealed, QStringList{present});
    EXPECT_EQ(opener.opened, QStringList{present});

    // An item gone from the page takes no action.
    const QString childKey = c.menuKey(u"tree"_s, 1);
    c.toggleFolder(u"docs"_s);
    copied.clear();
    toasts.clear();
    // None of these actions reaches anything: no copy, no toast, and the opener still has only its
    // earlier path.
    for (const QString& value : {u"copy"_s, u"reveal"_s, u"open"_s}) {
        c.triggerMenu(u"tree"_s, childKey, value);
    }
    task_runner::drainEvents();
    EXPECT_TRUE(copied.isEmpty());
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
    EXPECT_EQ(opener.opened, QStringList{present});
}
