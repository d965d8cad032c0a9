/*
 * Takes log lines from any thread into a queue that one worker thread drains into daily files,
 * opening a new file on size roll-over, on a new day, or when the file vanished, and pruning old
 * day folders. `write`, `flush` and the destructor share the queue, the flush counters and
 * `stopping_` with `run` under `mutex_`. All file state is touched only by the worker. The
 * destructor sets `stopping_`, and the worker writes what is left, flushes, closes and exits.
 */
#include "common/logger/file_log_sink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <limits>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "common/utils/documents_directory.h"

namespace {

constexpr QLatin1StringView kAppLogName("app.log");
constexpr QLatin1StringView kPrefix("app.");
constexpr QLatin1StringView kSuffix(".log");

// Text that is not an integer, or a value outside int, gives nothing, so `tryParseDay` rejects a
// folder name with such a part.
std::optional<int> parseIntPart(QStringView text) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

QDateTime localMidnight(const QDate& date) {
    return QDateTime(date, QTime(0, 0), Qt::LocalTime);
}

// Whether `path` still names the open file (not a new one made in its place).
bool sameFile(const QFile& open, const QString& path) {
#ifdef Q_OS_UNIX
    // On Unix the open handle's device and inode are compared with the path's, so a file deleted
    // and recreated under the same name counts as different. Elsewhere only existence is checked.
    struct stat byHandle {};
    struct stat byPath {};
    if (::fstat(open.handle(), &byHandle) != 0 ||
        ::stat(QFile::encodeName(path).constData(), &byPath) != 0) {
        return false;
    }
    return byHandle.st_dev == byPath.st_dev && byHandle.st_ino == byPath.st_ino;
#else
    Q_UNUSED(open);
    return QFileInfo::exists(path);
#endif
}

}  // namespace

FileLogSink::FileLogSink() : FileLogSink(&documentsDirectory, Clock::system()) {}

FileLogSink::FileLogSink(DocumentsDirResolver documentsDir, Clock& clock,
                         FileLogSinkOptions options)
    : documentsDir_(std::move(documentsDir)), clock_(clock), options_(options) {
    // If the thread cannot start, `stopping_` makes `write` drop every line, and `flush` returns
    // because the worker is not joinable.
    try {
        worker_ = std::thread([this] { run(); });
    } catch (...) {
        // Without a worker every line is dropped; the caller still never blocks.
        stopping_ = true;
    }
}

FileLogSink::~FileLogSink() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that `run`'s wait predicate sees it. The worker still drains the
        // queue and flushes before `join` returns.
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void FileLogSink::write(const QString& line) {
    try {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            queue_.push_back(line);
        }
        wake_.notify_one();
    } catch (...) {
        // Losing the line is the only consequence.
    }
}

// Each call takes the next ticket. The worker sets `flushesDone_` to the latest request it read
// before flushing, so one flush can release several waiters: tickets 3 and 4, both taken before
// the worker wakes, are released together.
void FileLogSink::flush() {
    std::unique_lock lock(mutex_);
    if (!worker_.joinable() || stopping_) {
        return;
    }
    const std::uint64_t ticket = ++flushRequests_;
    wake_.notify_one();
    idle_.wait(lock, [this, ticket] { return flushesDone_ >= ticket; });
}

void FileLogSink::run() {
    using Steady = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    // `max()` means no timed flush is pending, and the worker waits without a timeout.
    Steady::time_point flushDue = Steady::time_point::max();
    for (;;) {
        const auto ready = [this, &flushDue] {
            return stopping_ || !queue_.empty() || flushRequests_ != flushesDone_ ||
                   Steady::now() >= flushDue;
        };
        if (flushDue == Steady::time_point::max()) {
            wake_.wait(lock, ready);
        } else {
            wake_.wait_until(lock, flushDue, ready);
        }
        while (!queue_.empty()) {
            QString line = std::move(queue_.front());
            queue_.pop_front();
            // The lock is dropped during each disk write, so `write` callers never wait on I/O.
            // Order is kept because only this thread pops.
            lock.unlock();
            try {
                writeInternal(line);
            } catch (...) {
                // A failed write loses only its own line.
            }
            lock.lock();
        }
        // Read before flushing: a request that arrives during `flushFile` stays ahead of
        // `flushesDone_` and causes another round.
        const std::uint64_t requested = flushRequests_;
        if (stopping_ || requested != flushesDone_ || Steady::now() >= flushDue) {
            lock.unlock();
            flushFile();
            lock.lock();
            flushDue = Steady::time_point::max();
            flushesDone_ = requested;
            idle_.notify_all();
        }
        // The worker exits only with an empty queue, so lines queued during the final flush are
        // written on a further pass.
        if (stopping_ && queue_.empty()) {
            lock.unlock();
            closeFile();
            return;
        }
        if (unflushed_ && flushDue == Steady::time_point::max()) {
            // The deadline is set once after a write and is not pushed back by later writes, so a
            // steady stream still flushes about once per interval (1000 ms by default).
            flushDue = Steady::now() + options_.flushInterval;
        }
    }
}

// Nothing is cached on failure (no directory, an empty path, or `mkpath` failing), so every later
// line tries again.
bool FileLogSink::ensureInitialized() {
    if (initialized_) {
        return true;
    }
    const std::optional<QString> documents = documentsDir_ ? documentsDir_() : std::nullopt;
    if (!documents || documents->isEmpty()) {
        return false;
    }
    const QString root = joinPath(*documents, {u"logs", u"app"});
    if (!QDir().mkpath(root)) {
        return false;
    }
    logRoot_ = root;
    initialized_ = true;
    return true;
}

bool FileLogSink::openFor(const QString& day) {
    closeFile();
    const QString dayDir = joinPath(*logRoot_, {day});
    if (!QDir().mkpath(dayDir)) {
        return false;
    }
    auto file = std::make_unique<QFile>(resolveTargetFile(dayDir, options_.maxFileBytes));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        return false;
    }
    // The file is opened for append, so its existing size counts toward the roll-over limit.
    fileSize_ = file->size();
    fileDay_ = day;
    file_ = std::move(file);
    return true;
}

void FileLogSink::writeInternal(const QString& line) {
    if (!ensureInitialized() || !logRoot_) {
        return;
    }
    const QDateTime now = clock_.now();
    const QString day = dayString(now.toLocalTime().date());
    // The day is the injected clock's local date. A missing file, a new day, or a size at or over
    // the limit opens the current target again.
    if (!file_ || fileDay_ != day || fileSize_ >= options_.maxFileBytes) {
        if (!openFor(day)) {
            return;
        }
    }
    const QByteArray bytes = QString(line + u'\n').toUtf8();
    const qint64 written = file_->write(bytes);
    if (written != bytes.size()) {
        // Whatever state the file is in, the next line starts over with a fresh open.
        closeFile();
        return;
    }
    fileSize_ += written;
    unflushed_ = true;

    // Cleanup runs on the first written line and then once for each new day, not on every line.
    if (lastDay_ != day) {
        lastDay_ = day;
        cleanupOldDays(*logRoot_, now);
    }
}

void FileLogSink::flushFile() {
    if (!file_) {
        return;
    }
    // `unflushed_` is cleared only after a successful flush, and a failed flush drops the file.
    if (!file_->flush()) {
        closeFile();
        return;
    }
    unflushed_ = false;
    // A file deleted or moved away is let go, so the next line makes a new one.
    const QFileInfo onDisk(file_->fileName());
    if (!onDisk.exists() || !sameFile(*file_, onDisk.absoluteFilePath())) {
        closeFile();
    }
}

void FileLogSink::closeFile() {
    if (file_) {
        file_->close();
        file_.reset();
    }
    unflushed_ = false;
    // Clearing the day and size makes the next `writeInternal` open a file again.
    fileSize_ = 0;
    fileDay_.clear();
}

std::optional<qint64> FileLogSink::parseIndex(QStringView name) {
    // For example, "app.12.log" gives 12, while "app.0.log", "app.-3.log" and "app..log" give
    // nothing.
    if (name == kAppLogName) {
        return 0;
    }
    if (name.size() < kPrefix.size() + kSuffix.size() || !name.startsWith(kPrefix) ||
        !name.endsWith(kSuffix)) {
        return std::nullopt;
    }
    const QStringView number =
        name.mid(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    bool ok = false;
    const qint64 index = number.toLongLong(&ok);
    if (!ok || index <= 0) {
        return std::nullopt;
    }
    return index;
}

QString FileLogSink::filePath(const QString& dayDir, qint64 index) {
    const QString name =
        index == 0 ? QString(kAppLogName) : QString(kPrefix + QString::number(index) + kSuffix);
    return joinPath(dayDir, {name});
}

QString FileLogSink::resolveTargetFile(const QString& dayDir, qint64 maxFileBytes) {
    // Names that do not parse are ignored, so an empty folder gives index 0. With app.log and
    // app.2.log present, the highest index is 2.
    qint64 highest = 0;
    const QFileInfoList entries = QDir(dayDir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const std::optional<qint64> index = parseIndex(baseName(entry.fileName()));
        if (index && *index > highest) {
            highest = *index;
        }
    }
    const QString path = filePath(dayDir, highest);
    const QFileInfo current(path);
    // If app.2.log is at or above the limit, the result is app.3.log; otherwise lines keep
    // appending to app.2.log.
    if (current.exists() && current.size() >= maxFileBytes) {
        return filePath(dayDir, highest + 1);
    }
    return path;
}

QString FileLogSink::dayString(const QDate& date) {
    // Year 987, month 3, day 7 gives "0987-03-07".
    const QChar zero = u'0';
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, zero)
        .arg(date.month(), 2, 10, zero)
        .arg(date.day(), 2, 10, zero);
}

std::optional<QDateTime> FileLogSink::tryParseDay(QStringView name) {
    const QList<QStringView> parts = name.split(u'-');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const std::optional<int> year = parseIntPart(parts[0]);
    const std::optional<int> month = parseIntPart(parts[1]);
    const std::optional<int> day = parseIntPart(parts[2]);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    // Out-of-range months and days roll over into the next ones (2026-02-30 is 2 March).
    const QDate date = QDate(*year, 1, 1).addMonths(*month - 1).addDays(qint64(*day) - 1);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return localMidnight(date);
}

void FileLogSink::cleanupOldDays(const QString& root, const QDateTime& now) {
    QDir rootDir(root);
    if (!rootDir.exists()) {
        return;
    }
    // If today is the 10th, the cutoff is midnight on the 3rd. The folder for the 2nd is deleted,
    // and the folder for the 3rd is kept because it equals the cutoff, not before it. Names that
    // are not dates are skipped.
    const QDateTime cutoff = localMidnight(now.toLocalTime().date()).addSecs(-kRetentionSeconds);
    // Symbolic links are left alone: deleting through one would reach outside the log folder.
    const QFileInfoList entries =
        rootDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        const std::optional<QDateTime> day = tryParseDay(baseName(entry.fileName()));
        if (day && *day < cutoff) {
            QDir(entry.absoluteFilePath()).removeRecursively();
        }
    }
}

QString FileLogSink::joinPath(QString base, std::initializer_list<QStringView> parts) {
    for (QStringView part : parts) {
        // A slash is added only when the base lacks one: "root/" plus "logs" gives "root/logs".
        // The parts themselves are appended unchecked.
        if (!base.endsWith(u'/')) {
            base += u'/';
        }
        base += part;
    }
    return base;
}

QString FileLogSink::baseName(const QString& path) {
    QString normalized = path;
    // Backslashes become slashes first, so "C:\logs\app.log" gives "app.log". A name with no
    // separator is returned whole.
    normalized.replace(u'\\', u'/');
    const qsizetype slash = normalized.lastIndexOf(u'/');
    return slash < 0 ? normalized : normalized.mid(slash + 1);
}
