#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

#include "common/time/clock.h"

// The persisted state box: one JSON file in the documents directory holding one JSON map per
// state holder under its storage key. Every write rewrites the whole file atomically.
//
// A file that cannot be used (unreadable, empty, not JSON, not this layout, or written by a newer
// version) is moved aside under a name with a ".unusable-<time>" suffix and the box starts empty;
// it is never overwritten blind. When it cannot even be moved aside, the box stays read-only.
class StateBox {
public:
    static constexpr int kFormatVersion = 1;
    static QString fileName() { return QStringLiteral("state_box.json"); }

    // Opens (or starts) the box in `directory`.
    static std::shared_ptr<StateBox> open(const QString& directory, Clock& clock = Clock::system());

    ~StateBox();
    StateBox(const StateBox&) = delete;
    StateBox& operator=(const StateBox&) = delete;

    std::optional<QJsonObject> read(const QString& key) const;
    // Stores the entry and rewrites the file; false when the file could not be written.
    bool write(const QString& key, const QJsonObject& value);
    bool remove(const QString& key);
    // Stores the entry at once and rewrites the file on a thread of its own, after the writes
    // before it; false when the box is read-only. A write that fails is logged. The box waits for
    // these writes before it goes.
    bool writeInBackground(const QString& key, const QJsonObject& value);
    // Waits until the background writes have reached the file.
    void flush();

    QString filePath() const { return path_; }
    bool isWritable() const { return writable_; }
    // Where an unusable file was moved; empty when there was none.
    QString setAsidePath() const { return setAsidePath_; }

private:
    class Writer;

    StateBox(QString path, QJsonObject entries, bool writable, QString setAsidePath);
    QByteArray content() const;
    bool save();

    QString path_;
    QJsonObject entries_;
    bool writable_;
    QString setAsidePath_;
    std::unique_ptr<Writer> writer_;
};
