/*
 * Reveals a path in the desktop file manager without blocking the UI thread.
 * DesktopFileRevealHelper checks the path on a worker thread, then asks the platform to show it as
 * a folder or as a file. On any failure it checks again, so a path deleted in the meantime reports
 * missingPath rather than failed. On macOS the platform runs open -R as a process under one time
 * limit for starting and running; elsewhere it calls the freedesktop FileManager1 service over
 * D-Bus and falls back to opening the enclosing folder.
 */
#include "platform/desktop_file_reveal_helper.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <memory>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroProcess>
#include <QCoro/QCoroSignal>

#include <sys/stat.h>

#include "common/logger/app_logger.h"

namespace {

// Handed to the asynchronous D-Bus call; a call that runs longer ends in an error, and the folder
// fallback runs.
constexpr int kDbusTimeoutMs = 5000;

// Resumes once the process has left `Starting` (running, or failed to start: a program
// that cannot start never sends `started`), or after `limit`. Not qCoro(signal, limit):
// `stateChanged` is a private signal, which it cannot take.
struct LeftStarting {
    QProcess& process;
    std::chrono::milliseconds limit;
    // Shared so the state-change handler can check and stop it; the timer is the context of both
    // connections, so they end with it.
    std::shared_ptr<QTimer> timer = std::make_shared<QTimer>();

    bool await_ready() const { return process.state() != QProcess::Starting; }
    void await_suspend(std::coroutine_handle<> waiter) {
        // Resumed from the event loop, never from inside the process's own signal.
        auto resume = [timer = timer, waiter] {
            // Only the first of the two events resumes the coroutine: a state change stops the
            // timer, and a timer that has already fired is no longer active.
            if (timer->isActive()) {
                timer->stop();
                QTimer::singleShot(0, [waiter] { waiter.resume(); });
            }
        };
        QObject::connect(&process, &QProcess::stateChanged, timer.get(),
                         [resume](QProcess::ProcessState state) {
                             if (state != QProcess::Starting) {
                                 resume();
                             }
                         });
        // On timeout the process may still be Starting; reveal checks for that after resuming.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
                         [waiter] { QTimer::singleShot(0, [waiter] { waiter.resume(); }); });
        timer->setSingleShot(true);
        timer->start(limit);
    }
    void await_resume() const {}
};

// A stat can block for long (a sleeping disk, a network mount): never on the UI thread.
QCoro::Task<RevealPathType> probeOffThread(RevealPathProbe probe, QString path) {
    co_return co_await QtConcurrent::run(std::move(probe), std::move(path));
}

bool openFolder(const QString& folder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

class FreedesktopFileRevealPlatform : public FileRevealPlatform {
public:
    QCoro::Task<Outcome> reveal(QString path, bool asFolder) override {
        if (asFolder) {
            // A folder yields 0 when the desktop opened it and 1 otherwise, read like an exit
            // code.
            co_return openFolder(path) ? 0 : 1;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of file URIs and a startup id, here empty.
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kDbusTimeoutMs));
            co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
            const bool shown = !watcher->isError();
            watcher->deleteLater();
            // A call that fails, including one that times out, falls through to opening the
            // folder.
            if (shown) {
                co_return 0;
            }
        }
        // No file manager service: open the enclosing folder instead.
        co_return openFolder(QFileInfo(path).absolutePath()) ? 0 : 1;
    }
};

}  // namespace

RevealPathType probeRevealPath(const QString& path) {
    // stat follows links: a link whose target is gone is missing.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        // ENOENT and ENOTDIR mean the path is gone. Other errors, such as EACCES, leave its type
        // unknown, and the helper then shows it as a file unless the hint says folder.
        return errno == ENOENT || errno == ENOTDIR ? RevealPathType::missing
                                                   : RevealPathType::unknown;
    }
    return S_ISDIR(info.st_mode) ? RevealPathType::directory : RevealPathType::other;
}

QString toString(DesktopFileRevealResult result) {
    switch (result) {
        case DesktopFileRevealResult::success:
            return QStringLiteral("DesktopFileRevealResult.success");
        case DesktopFileRevealResult::missingPath:
            return QStringLiteral("DesktopFileRevealResult.missingPath");
        case DesktopFileRevealResult::failed:
            return QStringLiteral("DesktopFileRevealResult.failed");
    }
    return QString();
}

ProcessFileRevealPlatform::ProcessFileRevealPlatform(QString program, QStringList fileArguments,
                                                     std::chrono::milliseconds limit)
    : program_(std::move(program)), fileArguments_(std::move(fileArguments)), limit_(limit) {}

QCoro::Task<FileRevealPlatform::Outcome> ProcessFileRevealPlatform::reveal(QString path,
                                                                           bool asFolder) {
    // A folder gets only the path, and a file gets the file arguments before it, as in open -R
    // <path> on macOS.
    QStringList arguments = asFolder ? QStringList() : fileArguments_;
    arguments.append(path);
    QProcess process;
    process.setProgram(program_);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    // One deadline covers both starting and running; the wait for finishing gets whatever time is
    // left, at least zero.
    const auto deadline = std::chrono::steady_clock::now() + limit_;
    process.start();
    co_await LeftStarting{process, limit_};
    // Still Starting here means the limit ran out before the start completed.
    if (process.state() == QProcess::Starting || process.error() == QProcess::FailedToStart) {
        // Failures before any result become the outcome's error text; exit codes, including
        // non-zero ones, are its value.
        co_return QString(u"cannot start " + program_ + u": " + process.errorString());
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // On timeout the process is killed and reaped before returning.
    if (!co_await qCoro(process).waitForFinished(std::max(left, std::chrono::milliseconds(0)))) {
        process.kill();
        process.waitForFinished();
        co_return QString(program_ + u" did not finish");
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        co_return QString(program_ + u" crashed");
    }
    co_return process.exitCode();
}

std::unique_ptr<FileRevealPlatform> makeDesktopFileRevealPlatform() {
#ifdef Q_OS_MACOS
    return std::make_unique<ProcessFileRevealPlatform>(QStringLiteral("open"),
                                                       QStringList{QStringLiteral("-R")});
#else
    return std::make_unique<FreedesktopFileRevealPlatform>();
#endif
}

DesktopFileRevealHelper::DesktopFileRevealHelper(FileRevealPlatform* platform,
                                                 RevealPathProbe probe)
    : platform_(platform), probe_(std::move(probe)) {}

QCoro::Task<DesktopFileRevealResult> DesktopFileRevealHelper::revealInFileManager(
    QString path, bool pathIsDirectoryHint) {
    if (path.isEmpty()) {
        co_return DesktopFileRevealResult::missingPath;
    }
    // Copies: the helper may be gone when the checks after the command run.
    FileRevealPlatform* platform = platform_;
    const RevealPathProbe probe = probe_;
    const RevealPathType type = co_await probeOffThread(probe, path);
    if (type == RevealPathType::missing) {
        co_return DesktopFileRevealResult::missingPath;
    }
    // The hint can only widen to folder: a path the probe calls a directory always opens as a
    // folder, while other and unknown follow the hint.
    const bool asFolder = type == RevealPathType::directory || pathIsDirectoryHint;
    const FileRevealPlatform::Outcome outcome = co_await platform->reveal(path, asFolder);
    if (outcome.hasError()) {
        // A failure for a path that has since disappeared reports missingPath, not failed, and is
        // not logged.
        if (co_await probeOffThread(probe, path) == RevealPathType::missing) {
            co_return DesktopFileRevealResult::missingPath;
        }
        logger().warn(u"[DesktopFileReveal] file manager command threw, path=" + path,
                      outcome.error());
        co_return DesktopFileRevealResult::failed;
    }
    if (outcome.value() == 0) {
        co_return DesktopFileRevealResult::success;
    }
    if (co_await probeOffThread(probe, path) == RevealPathType::missing) {
        co_return DesktopFileRevealResult::missingPath;
    }
    logger().warn(u"[DesktopFileReveal] file manager command failed, path=" + path +
                  u", exitCode=" + QString::number(outcome.value()));
    co_return DesktopFileRevealResult::failed;
}
