// The choosers open at home, then where the last choice was made; one that cannot be shown
// fails rather than answering as a cancel.
#include <QDir>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "support/task_runner.h"
#include "ui/choosers/chooser_start_folder.h"
#include "ui/choosers/quick_dialog_path_chooser.h"

namespace {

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
    EXPECT_EQ(start.folder(), expected == u"~" ? home : dir.filePath(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooserStartFolderTest,
    ::testing::Values(StartCase{"atHomeFirst", [](ChooserStartFolder&, const QDir&) {}, "~"},
                      StartCase{"inTheFolderOfChosenFiles",
                                [](ChooserStartFolder& s, const QDir& d) {
                                    s.rememberFiles({d.filePath(QStringLiteral("docs/a.txt"))});
                                },
                                "docs"},
                      StartCase{"inTheFolderAChosenFolderIsIn",
                                [](ChooserStartFolder& s, const QDir& d) {
                                    s.rememberFolder(d.filePath(QStringLiteral("docs/sub/")));
                                },
                                "docs"},
                      StartCase{"cancelKeepsTheLast",
                                [](ChooserStartFolder& s, const QDir& d) {
                                    s.rememberFolder(d.filePath(QStringLiteral("docs/sub")));
                                    s.rememberFiles({});
                                    s.rememberFolder(QString());
                                },
                                "docs"},
                      StartCase{
                          "homeOnceTheLastIsGone",
                          [](ChooserStartFolder& s, const QDir& d) {
                              s.rememberFiles({d.filePath(QStringLiteral("docs/sub/b.txt"))});
                              QDir(d.filePath(QStringLiteral("docs/sub"))).removeRecursively();
                          },
                          "~"},
                      StartCase{"inTheFolderItIsToldToOpenIn",
                                [](ChooserStartFolder& s, const QDir& d) {
                                    s.rememberFiles({d.filePath(QStringLiteral("docs/a.txt"))});
                                    s.openIn(d.filePath(QStringLiteral("docs/sub/")));
                                },
                                "docs/sub"},
                      StartCase{"relativePathsAreIgnored",
                                [](ChooserStartFolder& s, const QDir&) {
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
    QuickDialogPathChooser chooser(GetParam().failure == Failure::noEngine ? nullptr : &engine,
                                   nullptr, start);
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

}  // namespace
