/*
 * Keeps a versioned JSON file of keyed objects, opened through StateBox::open, which either loads
 * the file or sets it aside and starts empty. Entries live in memory. write and remove rewrite the
 * whole file at once through QSaveFile, while writeInBackground hands serialized content to
 * Writer, a thread that writes only the newest pending content. save and the destructor both wait
 * for that thread first, so a synchronous write is not overtaken by an older background one.
 */
#include "common/storage/state_box.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QSaveFile>

#include <condition_variable>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcStateBox, "plimo.statebox")

namespace {

constexpr QLatin1StringView kVersionKey("version");
constexpr QLatin1StringView kEntriesKey("entries");

// Why a file's content cannot be used; none when it can.
std::optional<QString> unusableReason(const QByteArray& bytes, QJsonObject& entries) {
    // Whitespace-only content counts as empty, so a file of only newlines is set aside just like a
    // zero-byte one.
    if (bytes.trimmed().isEmpty()) {
        return QStringLiteral("empty");
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return QStringLiteral("not a JSON object");
    }
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(kVersionKey);
    // The version must be an integral number: 1.5 or the string "1" fail here.
    if (!version.isDouble() || version.toDouble() != static_cast<double>(version.toInt())) {
        return QStringLiteral("no format version");
    }
    // A newer version is refused rather than read, so its file is not rewritten in this layout.
    if (version.toInt() > StateBox::kFormatVersion) {
        return QStringLiteral("written by a newer version (%1)").arg(version.toInt());
    }
    // A zero or negative version, or a missing or non-object "entries", fails here.
    if (version.toInt() < 1 || !root.value(kEntriesKey).isObject()) {
        return QStringLiteral("unknown layout");
    }
    entries = root.value(kEntriesKey).toObject();
    return std::nullopt;
}

bool writeFile(const QString& path, const QByteArray& content) {
    // QSaveFile writes to a temporary file and replaces the target only on a successful commit, so
    // a failed write leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStateBox).noquote() << "cannot write state box" << path << file.errorString();
        return false;
    }
    file.write(content);
    if (!file.commit()) {
        qCWarning(lcStateBox).noquote() << "cannot write state box" << path << file.errorString();
        return false;
    }
    return true;
}

}  // namespace

// Writes the file's latest content on a thread of its own, made with the box so that no thread is
// started later; content handed over while a write runs replaces what is still waiting, so only
// the newest is written next.
class StateBox::Writer {
public:
    // thread_ is declared last, so every other member is constructed before run starts on the new
    // thread.
    explicit Writer(QString path) : path_(std::move(path)), thread_([this] { run(); }) {}

    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            // stopping_ is set under the lock so that run cannot miss the wakeup between checking
            // its condition and waiting.
            stopping_ = true;
        }
        changed_.notify_all();
        // run returns only when nothing is waiting, so content submitted before destruction is
        // still written before join returns.
        thread_.join();
    }

    void submit(QByteArray content) {
        {
            std::lock_guard lock(mutex_);
            // Unwritten content is replaced: submitting A, B and C while A is being written writes
            // A and then C only.
            waiting_ = std::move(content);
        }
        changed_.notify_all();
    }

    void waitIdle() {
        std::unique_lock lock(mutex_);
        // The predicate is checked again on every notify, so a submit made during the wait keeps
        // this waiting until that write is done as well.
        changed_.wait(lock, [this] { return !waiting_ && !writing_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return waiting_ || stopping_; });
            if (!waiting_) {
                return;
            }
            // The content is taken under the lock and written without it, so submit and waitIdle
            // never block on the disk.
            const QByteArray content = std::move(*waiting_);
            waiting_.reset();
            // writing_ keeps waitIdle waiting while the lock is released for the write.
            writing_ = true;
            lock.unlock();
            writeFile(path_, content);
            lock.lock();
            writing_ = false;
            changed_.notify_all();
        }
    }

    QString path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<QByteArray> waiting_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// writer_ is declared after path_, so path_ is already set when the Writer copies it.
StateBox::StateBox(QString path, QJsonObject entries, bool writable, QString setAsidePath)
    : path_(std::move(path)),
      entries_(std::move(entries)),
      writable_(writable),
      setAsidePath_(std::move(setAsidePath)),
      writer_(std::make_unique<Writer>(path_)) {}

StateBox::~StateBox() {
    // Waits for pending background writes; the Writer destructor then stops its thread.
    flush();
}

void StateBox::flush() {
    writer_->waitIdle();
}

std::shared_ptr<StateBox> StateBox::open(const QString& directory, Clock& clock) {
    QDir().mkpath(directory);
    const QString path = QDir(directory).filePath(fileName());
    QFile file(path);
    // A missing file gives a fresh box that is empty and writable, with nothing set aside; the
    // file is created on the first write.
    if (!file.exists()) {
        return std::shared_ptr<StateBox>(new StateBox(path, {}, true, {}));
    }

    QJsonObject entries;
    std::optional<QString> reason;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("unreadable: ") + file.errorString();
    } else {
        reason = unusableReason(file.readAll(), entries);
        file.close();
    }
    if (!reason) {
        return std::shared_ptr<StateBox>(new StateBox(path, entries, true, {}));
    }

    // Keep the unusable file for a person to look at; start with defaults.
    const QString stamp = clock.now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // The suffix holds the local time down to milliseconds, so two set-asides within the same
    // second still get different names.
    const QString aside = path + QStringLiteral(".unusable-") + stamp;
    if (QFile::rename(path, aside)) {
        qCWarning(lcStateBox).noquote()
            << "state box" << path << "is" << *reason << "- moved aside to" << aside;
        return std::shared_ptr<StateBox>(new StateBox(path, {}, true, aside));
    }
    qCWarning(lcStateBox).noquote() << "state box" << path << "is" << *reason
                                    << "and cannot be moved aside; changes will not be stored";
    // When the rename fails, the box is read-only, so the unusable file is never overwritten.
    return std::shared_ptr<StateBox>(new StateBox(path, {}, false, {}));
}

std::optional<QJsonObject> StateBox::read(const QString& key) const {
    const auto it = entries_.constFind(key);
    // A key whose value is not an object reads as absent.
    if (it == entries_.constEnd() || !it->isObject()) {
        return std::nullopt;
    }
    return it->toObject();
}

bool StateBox::write(const QString& key, const QJsonObject& value) {
    // The entry stays in memory even when the box is read-only or the write fails, so read returns
    // it for the rest of the run.
    entries_.insert(key, value);
    return save();
}

bool StateBox::remove(const QString& key) {
    entries_.remove(key);
    return save();
}

bool StateBox::writeInBackground(const QString& key, const QJsonObject& value) {
    entries_.insert(key, value);
    if (!writable_) {
        return false;
    }
    // content is serialized here on the calling thread, so the writer thread never touches
    // entries_.
    writer_->submit(content());
    return true;
}

QByteArray StateBox::content() const {
    QJsonObject root;
    // The version is written on every save, so the file passes unusableReason on the next open.
    root.insert(kVersionKey, kFormatVersion);
    root.insert(kEntriesKey, entries_);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool StateBox::save() {
    if (!writable_) {
        return false;
    }
    // A background write still waiting would put older content over this one.
    flush();
    return writeFile(path_, content());
}
