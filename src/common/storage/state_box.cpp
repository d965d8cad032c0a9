#include "common/storage/state_box.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcStateBox, "plimo.statebox")

namespace {

constexpr QLatin1StringView kVersionKey("version");
constexpr QLatin1StringView kEntriesKey("entries");

// Why a file's content cannot be used; none when it can.
std::optional<QString> unusableReason(const QByteArray& bytes, QJsonObject& entries) {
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
    if (!version.isDouble() || version.toDouble() != static_cast<double>(version.toInt())) {
        return QStringLiteral("no format version");
    }
    if (version.toInt() > StateBox::kFormatVersion) {
        return QStringLiteral("written by a newer version (%1)").arg(version.toInt());
    }
    if (version.toInt() < 1 || !root.value(kEntriesKey).isObject()) {
        return QStringLiteral("unknown layout");
    }
    entries = root.value(kEntriesKey).toObject();
    return std::nullopt;
}

}  // namespace

StateBox::StateBox(QString path, QJsonObject entries, bool writable, QString setAsidePath)
    : path_(std::move(path)),
      entries_(std::move(entries)),
      writable_(writable),
      setAsidePath_(std::move(setAsidePath)) {}

std::shared_ptr<StateBox> StateBox::open(const QString& directory, Clock& clock) {
    QDir().mkpath(directory);
    const QString path = QDir(directory).filePath(fileName());
    QFile file(path);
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
    const QString aside = path + QStringLiteral(".unusable-") + stamp;
    if (QFile::rename(path, aside)) {
        qCWarning(lcStateBox).noquote()
            << "state box" << path << "is" << *reason << "- moved aside to" << aside;
        return std::shared_ptr<StateBox>(new StateBox(path, {}, true, aside));
    }
    qCWarning(lcStateBox).noquote() << "state box" << path << "is" << *reason
                                    << "and cannot be moved aside; changes will not be stored";
    return std::shared_ptr<StateBox>(new StateBox(path, {}, false, {}));
}

std::optional<QJsonObject> StateBox::read(const QString& key) const {
    const auto it = entries_.constFind(key);
    if (it == entries_.constEnd() || !it->isObject()) {
        return std::nullopt;
    }
    return it->toObject();
}

bool StateBox::write(const QString& key, const QJsonObject& value) {
    entries_.insert(key, value);
    return save();
}

bool StateBox::remove(const QString& key) {
    entries_.remove(key);
    return save();
}

bool StateBox::save() {
    if (!writable_) {
        return false;
    }
    QJsonObject root;
    root.insert(kVersionKey, kFormatVersion);
    root.insert(kEntriesKey, entries_);
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcStateBox).noquote() << "cannot write state box" << path_ << file.errorString();
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCWarning(lcStateBox).noquote() << "cannot write state box" << path_ << file.errorString();
        return false;
    }
    return true;
}
