/*
 * Builds a throwaway bundle-shaped tree in a temporary folder, puts empty core library files into
 * chosen folders under Contents, and checks which path programLibraryPath returns for the MacOS
 * program folder. Each LocationCase names a layout, the folders that get the file, and the folder
 * whose file must be chosen. The cases pin down a search order of MacOS, Frameworks, lib for a
 * bundle and MacOS, lib for a plain layout. The MacOS path is returned when no searched folder has
 * the file.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bridge/core_library_location.h"
#include "platform/program_library_path.h"

namespace {

// A program folder inside a bundle-shaped tree: <root>/Plimo.app/Contents/MacOS, with the
// core library placed in some of the candidate folders (relative to Contents).
struct LocationCase {
    // Used both as the printed case and as the test name suffix, so it must be unique and made
    // only of letters, digits and underscores.
    const char* name;
    ProgramLayout layout;
    // Folders, relative to Contents, that receive an empty library file; an empty list means none
    // do.
    std::vector<const char*> placedIn;
    // Folder, relative to Contents, whose library path is expected; this is MacOS when nothing is
    // found.
    const char* expectedIn;
};

// Lets gtest show a failing case by its name instead of a byte dump of the struct.
void PrintTo(const LocationCase& c, std::ostream* os) {
    *os << c.name;
}

class CoreLibraryPlacementTest : public ::testing::TestWithParam<LocationCase> {};

TEST_P(CoreLibraryPlacementTest, PicksTheFirstFolderThatHasTheLibrary) {
    const LocationCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir contents(root.filePath(QStringLiteral("Plimo.app/Contents")));
    ASSERT_TRUE(QDir().mkpath(contents.filePath(QStringLiteral("MacOS"))));
    for (const char* folder : c.placedIn) {
        // The folder must exist before QFile can create a file in it; mkpath also succeeds when
        // MacOS already exists.
        ASSERT_TRUE(QDir().mkpath(contents.filePath(QLatin1String(folder))));
        QFile library(contents.filePath(QLatin1String(folder) + u'/' + coreLibraryFileName()));
        // Opening for writing creates an empty file, which is enough for the lookup to pick it.
        ASSERT_TRUE(library.open(QIODevice::WriteOnly));
    }

    // The whole path is compared, so the check also covers the file name being joined onto the
    // chosen folder.
    EXPECT_EQ(programLibraryPath(contents.filePath(QStringLiteral("MacOS")), coreLibraryFileName(),
                                 c.layout),
              contents.filePath(QLatin1String(c.expectedIn) + u'/' + coreLibraryFileName()));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CoreLibraryPlacementTest,
    ::testing::Values(
        LocationCase{
            "BundleFindsFrameworks", ProgramLayout::MacAppBundle, {"Frameworks"}, "Frameworks"},
        LocationCase{"BundlePrefersBesideTheProgram",
                     ProgramLayout::MacAppBundle,
                     {"MacOS", "Frameworks", "lib"},
                     "MacOS"},
        LocationCase{"BundlePrefersFrameworksOverLib",
                     ProgramLayout::MacAppBundle,
                     {"Frameworks", "lib"},
                     "Frameworks"},
        LocationCase{"BundleFallsBackToLib", ProgramLayout::MacAppBundle, {"lib"}, "lib"},
        LocationCase{"PlainIgnoresFrameworks", ProgramLayout::Plain, {"Frameworks"}, "MacOS"},
        LocationCase{"PlainFindsLib", ProgramLayout::Plain, {"Frameworks", "lib"}, "lib"},
        LocationCase{"NowhereMeansBesideTheProgram", ProgramLayout::MacAppBundle, {}, "MacOS"}),
    [](const ::testing::TestParamInfo<LocationCase>& info) {
        // The case name becomes the test name suffix.
        return std::string(info.param.name);
    });

}  // namespace
