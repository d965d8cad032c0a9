#include "platform/system_opener.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QProcess>

#include <QCoro/QCoroProcess>

Q_LOGGING_CATEGORY(lcSystemOpener, "plimo.opener")

namespace {

#if defined(Q_OS_MACOS)
// Runs /usr/bin/open with one argument; the exit code, or none when it could not run.
QCoro::Task<std::optional<int>> runOpen(QString argument) {
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/open"));
    process.setArguments({argument});
    auto proc = qCoro(process);
    if (!co_await proc.start() || !co_await proc.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit) {
        qCWarning(lcSystemOpener).noquote() << "open failed:" << process.errorString();
        co_return std::nullopt;
    }
    co_return process.exitCode();
}
#else
// Hands the address to the desktop; false (logged) when nothing took it.
bool openUrl(const QUrl& url) {
    if (QDesktopServices::openUrl(url)) {
        return true;
    }
    qCWarning(lcSystemOpener).noquote() << "open failed:" << url.toString();
    return false;
}
#endif

class DesktopSystemOpener final : public SystemOpener {
public:
    QCoro::Task<bool> openFolder(QString path) override {
#if defined(Q_OS_MACOS)
        // The command's exit code is not examined: running it is what counts.
        co_return (co_await runOpen(path)).has_value();
#else
        co_return openUrl(QUrl::fromLocalFile(path));
#endif
    }

    QCoro::Task<bool> openLink(QUrl link) override {
        if (!link.isValid() || link.isEmpty()) {
            co_return false;
        }
#if defined(Q_OS_MACOS)
        co_return (co_await runOpen(link.toString(QUrl::FullyEncoded))).value_or(1) == 0;
#else
        co_return openUrl(link);
#endif
    }
};

}  // namespace

std::unique_ptr<SystemOpener> makeDesktopSystemOpener() {
    return std::make_unique<DesktopSystemOpener>();
}
