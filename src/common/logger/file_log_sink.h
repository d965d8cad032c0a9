#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "common/time/clock.h"

class QFile;

inline constexpr qint64 kLogFileMaxBytes = 52'428'800;

struct FileLogSinkOptions {
    // How long a written line may wait in the file's buffer.
    std::chrono::milliseconds flushInterval{1000};
    // A file at or above this size is closed; the next line starts a new one.
    qint64 maxFileBytes = kLogFileMaxBytes;
};

// Appends log lines to daily files under <documents>/logs/app/YYYY-MM-DD/.
// Writes are queued and run one at a time, in call order, on a worker thread,
// so the caller never waits for the disk. A failed write loses only its line.
// The current file stays open and is flushed every `flushInterval`; it is
// closed on roll-over, on a new day, and when it vanished from its folder.
class FileLogSink {
public:
    using DocumentsDirResolver = std::function<std::optional<QString>()>;

    // A file at or above this size is closed; the next line starts a new one.
    static constexpr qint64 kMaxFileBytes = kLogFileMaxBytes;
    // Day folders before local midnight today minus this many seconds are deleted.
    static constexpr qint64 kRetentionSeconds = 7 * 24 * 60 * 60;

    // The real documents directory and the system clock.
    FileLogSink();
    // `clock` is read from the worker thread.
    FileLogSink(DocumentsDirResolver documentsDir, Clock& clock, FileLogSinkOptions options = {});
    // Finishes the queued writes, then stops the worker.
    ~FileLogSink();

    FileLogSink(const FileLogSink&) = delete;
    FileLogSink& operator=(const FileLogSink&) = delete;

    // Queues one line; returns at once and never throws.
    void write(const QString& line);
    // Blocks until every line queued so far has been handled and flushed.
    void flush();

    // "app.log" -> 0, "app.N.log" with N > 0 -> N, anything else -> nothing.
    static std::optional<qint64> parseIndex(QStringView name);
    // "app.log" for 0, else "app.N.log", inside `dayDir`.
    static QString filePath(const QString& dayDir, qint64 index);
    // The file the next line goes to, in `dayDir`.
    static QString resolveTargetFile(const QString& dayDir, qint64 maxFileBytes = kMaxFileBytes);
    // YYYY-MM-DD.
    static QString dayString(const QDate& date);
    // "Y-M-D" with three integer parts -> local midnight of that day.
    static std::optional<QDateTime> tryParseDay(QStringView name);
    // Deletes the day folders of `root` older than seven days before `now`'s local date.
    static void cleanupOldDays(const QString& root, const QDateTime& now);
    static QString joinPath(QString base, std::initializer_list<QStringView> parts);
    // The part after the last separator ("\" counts as "/").
    static QString baseName(const QString& path);

private:
    void run();
    void writeInternal(const QString& line);
    bool ensureInitialized();
    bool openFor(const QString& day);
    void flushFile();
    void closeFile();

    DocumentsDirResolver documentsDir_;
    Clock& clock_;
    FileLogSinkOptions options_;

    // Touched only by the worker thread.
    bool initialized_ = false;
    std::optional<QString> logRoot_;
    std::optional<QString> lastDay_;
    std::unique_ptr<QFile> file_;
    QString fileDay_;
    qint64 fileSize_ = 0;
    bool unflushed_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<QString> queue_;
    std::uint64_t flushRequests_ = 0;
    std::uint64_t flushesDone_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};
