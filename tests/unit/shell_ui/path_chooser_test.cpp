// The choosers open at home, then where the last choice was made; one that cannot be shown
// fails rather than answering as a cancel. Qt's built-in chooser speaks the application's
// language and can choose the folder it shows.
#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

#include "support/task_runner.h"
#include "ui/choosers/chooser_start_folder.h"
#include "ui/choosers/qt_own_texts.h"
#include "ui/choosers/quick_dialog_path_chooser.h"

namespace {

// Each case starts a fresh ChooserStartFolder whose home is a path named home inside the temporary
// root, a folder the test never creates. It applies act and then compares folder().
struct StartCase {
    const char* name;
    // Acts on the memory inside a temporary root holding "docs/a.txt" and "docs/sub".
    std::function<void(ChooserStartFolder&, const QDir&)> act;
    // Relative to the root; "~" for the home folder.
    const char* expected;
};

class ChooserStartFolderTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(ChooserStartFolderTest, Opens) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("docs/sub")));
    const QString home = dir.filePath(QStringLiteral("home"));
    ChooserStartFolder start(home);
    GetParam().act(start, dir);
    const QString expected = QString::fromUtf8(GetParam().expected);
    // A tilde stands for the home given to the constructor. Any other expected value is resolved
    // against the root, so "docs" means root/docs.
    EXPECT_EQ(start.folder(), expected == u"~" ? home : dir.filePath(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooserStartFolderTest,
    ::testing::Values(StartCase{"atHomeFirst", [](ChooserStartFolder&, const QDir&) {}, "~"},
                      StartCase{"inTheFolderOfChosenFiles",
                                [](ChooserStartFolder& s, const QDir& d) {
                                    // Remembering a file makes the folder that contains it the
                                    // start.
                                    s.rememberFiles({d.filePath(QStringLiteral("docs/a.txt"))});
                                },
                                "docs"},
                      StartCase{"inTheFolderAChosenFolderIsIn",
                                [](ChooserStartFolder& s, const QDir& d) {
                                    // Despite the trailing slash, the start becomes the parent
                                    // docs, not docs/sub itself.
                                    s.rememberFolder(d.filePath(QStringLiteral("docs/sub/")));
                                },
                                "docs"},
                      StartCase{"cancelKeepsTheLast",
                                [](ChooserStartFolder& s, const QDir& d) {
                                    s.rememberFolder(d.filePath(QStringLiteral("docs/sub")));
                                    // An empty file list and an empty folder leave the remembered
                                    // docs in place.
                                    s.rememberFiles({});
                                    s.rememberFolder(QString());
                                },
                                "docs"},
                      StartCase{
                          "homeOnceTheLastIsGone",
                          [](ChooserStartFolder& s, const QDir& d) {
                              s.rememberFiles({d.filePath(QStringLiteral("docs/sub/b.txt"))});
                              // The remembered folder is deleted after the choice, and the test
                              // expects folder() to fall back to home.
                              QDir(d.filePath(QStringLiteral("docs/sub"))).removeRecursively();
                          },
                          "~"},
                      StartCase{"inTheFolderItIsToldToOpenIn",
                                [](ChooserStartFolder& s, const QDir& d) {
                                    s.rememberFiles({d.filePath(QStringLiteral("docs/a.txt"))});
                                    // openIn replaces the remembered docs, and unlike
                                    // rememberFolder it opens in docs/sub itself despite the
                                    // trailing slash.
                                    s.openIn(d.filePath(QStringLiteral("docs/sub/")));
                                },
                                "docs/sub"},
                      StartCase{"relativePathsAreIgnored",
                                [](ChooserStartFolder& s, const QDir&) {
                                    // A relative path is not remembered, so the start stays at
                                    // home.
                                    s.rememberFiles({QStringLiteral("docs/a.txt")});
                                },
                                "~"}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

enum class Failure { noEngine, noWindow };

struct FailCase {
    const char* name;
    Failure failure;
    bool folder;
};

class ChooserFailureTest : public ::testing::TestWithParam<FailCase> {};

// "failed", "answered" or nothing when the chooser never ends.
QCoro::Task<QString> outcomeOf(PathChooser& chooser, bool folder) {
    try {
        if (folder) {
            co_await chooser.chooseFolder(QStringLiteral("Choose a folder"));
        } else {
            co_await chooser.chooseFiles(QStringLiteral("Choose files"));
        }
        co_return QStringLiteral("answered");
    } catch (const PathChooserError&) {
        co_return QStringLiteral("failed");
    }
}

TEST_P(ChooserFailureTest, FailsInsteadOfCancelling) {
    QQmlEngine engine;
    ChooserStartFolder start(QDir::homePath());
    // The engine is null only in the noEngine cases, but the window argument is null in every
    // case, so noEngine has neither.
    QuickDialogPathChooser chooser(GetParam().failure == Failure::noEngine ? nullptr : &engine,
                                   nullptr, start);
    // run gives an empty optional when the task has not finished within 10 s; the assertion below
    // reports that as a chooser that never answered.
    const auto outcome =
        task_runner::run(outcomeOf(chooser, GetParam().folder), std::chrono::seconds(10));
    ASSERT_TRUE(outcome.has_value()) << "the chooser never answered";
    EXPECT_EQ(*outcome, QStringLiteral("failed"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooserFailureTest,
    ::testing::Values(FailCase{"filesWithoutEngine", Failure::noEngine, false},
                      FailCase{"folderWithoutEngine", Failure::noEngine, true},
                      FailCase{"filesWithoutWindow", Failure::noWindow, false},
                      FailCase{"folderWithoutWindow", Failure::noWindow, true}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

struct TextsCase {
    const char* name;
    QLocale locale;
    const char* open;
    const char* cancel;
};

class QtOwnTextsTest : public ::testing::TestWithParam<TextsCase> {};

// Each language in turn takes the place of the one before.
TEST_P(QtOwnTextsTest, ChooserButtonsSpeakTheLanguage) {
    useQtOwnTextsIn(GetParam().locale);
    // QPlatformTheme is the translation context Qt uses for its standard button labels, so these
    // lookups see the texts the built-in chooser shows.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Open"),
              QString::fromUtf8(GetParam().open));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"),
              QString::fromUtf8(GetParam().cancel));
}

// The values run in the listed order within one process, so germanAgain checks that German comes
// back after English was installed.
INSTANTIATE_TEST_SUITE_P(
    Cases, QtOwnTextsTest,
    ::testing::Values(
        TextsCase{"german", QLocale(QLocale::German, QLocale::Germany), "Öffnen", "Abbrechen"},
        TextsCase{"japanese", QLocale(QLocale::Japanese, QLocale::Japan), "開く", "キャンセル"},
        TextsCase{"english", QLocale(QLocale::English, QLocale::UnitedStates), "Open", "Cancel"},
        TextsCase{"germanAgain", QLocale(QLocale::German, QLocale::Germany), "Öffnen",
                  "Abbrechen"}),
    [](const ::testing::TestParamInfo<TextsCase>& info) { return std::string(info.param.name); });

// Searches depth first through visual children for the first button-type item whose text equals
// text. It returns null for a null start or when nothing matches; inherits checks the class name,
// so any subclass of the abstract button matches.
QQuickItem* buttonLabelled(QQuickItem* item, const QString& text) {
    if (item == nullptr) {
        return nullptr;
    }
    if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == text) {
        return item;
    }
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = buttonLabelled(child, text)) {
            return found;
        }
    }
    return nullptr;
}

struct FolderCase {
    const char* name;
    // Made inside the folder the chooser opens in.
    const char* subfolder;
    // Entered once the chooser is open, when not empty.
    const char* entered;
    // What Open chooses, relative to that folder.
    const char* chosen;
};

class BuiltInFolderChooserTest : public ::testing::TestWithParam<FolderCase> {};

// Open chooses the folder shown when it has no subfolder, and the selected subfolder otherwise.
TEST_P(BuiltInFolderChooserTest, OpenChoosesAFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dir(root.path());
    // Comparing the first character to 0 tests for an empty C string; in that case no subfolder is
    // made.
    if (*GetParam().subfolder != 0) {
        ASSERT_TRUE(dir.mkpath(QString::fromUtf8(GetParam().subfolder)));
    }
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ChooserStartFolder start(root.path());
    QuickDialogPathChooser chooser(&engine, &window, start);
    // start keeps the task running while the test pumps events, and the result is read later from
    // outcome->value.
    const auto outcome = task_runner::start(chooser.chooseFolder(QStringLiteral("Choose")));

    QObject* shown = nullptr;
    // The test polls the window's children, matching the built-in dialog by class name and opened
    // state. If several match, the last one found is kept.
    ASSERT_TRUE(task_runner::runUntil([&] {
        for (QObject* child : window.findChildren<QObject*>()) {
            if (child->inherits("QQuickFolderDialogImpl") && child->property("opened").toBool()) {
                shown = child;
            }
        }
        return shown != nullptr;
    })) << "the built-in chooser did not open";
    if (*GetParam().entered != 0) {
        // The subfolder is entered by setting currentFolder directly, not by clicking through the
        // view; Open must then choose that folder.
        shown->setProperty(
            "currentFolder",
            QUrl::fromLocalFile(dir.filePath(QString::fromUtf8(GetParam().entered))));
    }
    // The Open button is looked up in the dialog's footer. It is clicked at its centre, mapped to
    // window coordinates, so the press reaches it through the window as a user's click would.
    QQuickItem* open = buttonLabelled(qvariant_cast<QQuickItem*>(shown->property("footer")),
                                      QStringLiteral("Open"));
    ASSERT_NE(open, nullptr);
    // A disabled Open would ignore the click and leave the chooser waiting, so it is checked
    // before the click.
    ASSERT_TRUE(open->isEnabled()) << "Open cannot be pressed";
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      open->mapToScene(QPointF(open->width() / 2, open->height() / 2)).toPoint());
    ASSERT_TRUE(task_runner::runUntil([&] { return outcome->value.has_value(); }))
        << "Open did not answer";
    // cleanPath on both sides removes a trailing slash or a "." segment. So emptyFolder, whose
    // chosen value is ".", compares equal to the root itself.
    EXPECT_EQ(QDir::cleanPath(*outcome->value),
              QDir::cleanPath(dir.filePath(QString::fromUtf8(GetParam().chosen))));
}

// Traced: emptyFolder chooses the root. folderWithASubfolder chooses sub without entering it.
// emptySubfolderEntered enters sub, which has no subfolder of its own, so Open chooses sub itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuiltInFolderChooserTest,
    ::testing::Values(FolderCase{"emptyFolder", "", "", "."},
                      FolderCase{"folderWithASubfolder", "sub", "", "sub"},
                      FolderCase{"emptySubfolderEntered", "sub", "sub", "sub"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
