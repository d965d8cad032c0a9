#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "common/error/result.h"

enum class DesktopFileRevealResult { success, missingPath, failed };

// "DesktopFileRevealResult.<value>".
QString toString(DesktopFileRevealResult result);

// Shows a path in the system's file manager.
class FileRevealPlatform {
public:
    // The command's exit code (0 = shown), or why the attempt could not be made at all.
    using Outcome = Result<int, QString>;
    virtual ~FileRevealPlatform() = default;
    // A folder opens itself; a file opens its folder with the file selected.
    virtual QCoro::Task<Outcome> reveal(QString path, bool asFolder) = 0;
};

// Runs a command with an argument list (never a shell): "<program> <path>" for a folder
// and "<program> <fileArguments...> <path>" for a file. macOS: "open" and "-R".
class ProcessFileRevealPlatform : public FileRevealPlatform {
public:
    // Starting and running the command, together.
    static constexpr std::chrono::milliseconds kDefaultLimit{10000};

    ProcessFileRevealPlatform(QString program, QStringList fileArguments,
                              std::chrono::milliseconds limit = kDefaultLimit);
    QCoro::Task<Outcome> reveal(QString path, bool asFolder) override;

private:
    QString program_;
    QStringList fileArguments_;
    std::chrono::milliseconds limit_;
};

// This system's file manager: "open" on macOS; elsewhere the freedesktop
// FileManager1.ShowItems call, falling back to opening the folder.
std::unique_ptr<FileRevealPlatform> makeDesktopFileRevealPlatform();

// What the file system says a path is, following links; `unknown` when it cannot tell.
enum class RevealPathType { missing, directory, other, unknown };
using RevealPathProbe = std::function<RevealPathType(const QString& path)>;
// Blocking: asks the file system.
RevealPathType probeRevealPath(const QString& path);

// Reveals transferred files for the send page and the record views. The path checks run on a
// worker thread.
class DesktopFileRevealHelper {
public:
    explicit DesktopFileRevealHelper(FileRevealPlatform* platform,
                                     RevealPathProbe probe = probeRevealPath);
    QCoro::Task<DesktopFileRevealResult> revealInFileManager(QString path,
                                                             bool pathIsDirectoryHint = false);

private:
    FileRevealPlatform* platform_;
    RevealPathProbe probe_;
};
