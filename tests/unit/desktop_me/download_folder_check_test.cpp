// The received-files folder check on file systems that take no files: full or read-only.
// Each case runs in a child process with a private mount table; skipped where mounting is not
// allowed.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "settings/desktop_me_page_controller.h"

namespace {

constexpr int kCannotMount = 77;

// Runs `body` in a child with its own mount table; its exit code.
int inPrivateMounts(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(kCannotMount);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool isEmptyFolder(const QString& path) {
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                              QDir::NoDotAndDotDot);
}

TEST(DownloadFolderCheckTest, FullAndReadOnlyFileSystemsAreRefused) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray full = QFile::encodeName(temp.filePath(QStringLiteral("full")));
    const QByteArray readOnly = QFile::encodeName(temp.filePath(QStringLiteral("ro")));
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(full)));
    ASSERT_TRUE(QDir().mkpath(QString::fromLocal8Bit(readOnly)));

    const int fullResult = inPrivateMounts([&] {
        if (::mount("tmpfs", full.constData(), "tmpfs", 0, "size=8k") != 0) {
            return kCannotMount;
        }
        // Fill every block.
        const int fd = ::open(QByteArray(full + "/filler").constData(), O_WRONLY | O_CREAT, 0600);
        char block[1024] = {};
        while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
        }
        ::close(fd);
        const QString folder = QString::fromLocal8Bit(full);
        if (DesktopMePageController::isWritableDownloadFolder(folder)) {
            return 1;
        }
        ::unlink(QByteArray(full + "/filler").constData());
        return isEmptyFolder(folder) ? 0 : 2;  // the failed test file is gone too
    });
    if (fullResult == kCannotMount) {
        GTEST_SKIP() << "mounting a file system is not allowed here";
    }
    EXPECT_EQ(fullResult, 0) << "1: accepted, 2: something was left behind";

    const int readOnlyResult = inPrivateMounts([&] {
        if (::mount("tmpfs", readOnly.constData(), "tmpfs", MS_RDONLY, "size=64k") != 0) {
            return kCannotMount;
        }
        const QString folder = QString::fromLocal8Bit(readOnly);
        return DesktopMePageController::isWritableDownloadFolder(folder) ||
                       DesktopMePageController::isWritableDownloadFolder(folder +
                                                                         QStringLiteral("/inbox"))
                   ? 1
                   : 0;
    });
    EXPECT_EQ(readOnlyResult, 0);
}

}  // namespace
