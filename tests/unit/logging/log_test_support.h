/*
 * Helpers shared by the logging tests. FakeLogEnvironment holds a clock and a mutex-guarded
 * documents path, so the sink's worker thread can read them while the test changes them. readAll,
 * makeFile and localTime read files, create files of a given size and build local noon-by-default
 * times.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "support/fake_clock.h"

// A clock and a documents folder that the test can change while the sink's worker reads them.
class FakeLogEnvironment {
public:
    explicit FakeLogEnvironment(QDateTime now) : clock(std::move(now)) {}

    void setNow(QDateTime now) { clock.setNow(std::move(now)); }
    std::optional<QString> documents() const {
        std::lock_guard lock(mutex_);
        return documents_;
    }
    void setDocuments(std::optional<QString> documents) {
        std::lock_guard lock(mutex_);
        documents_ = std::move(documents);
    }

    FakeClock clock;

private:
    // Mutable so the const documents() can still lock it.
    mutable std::mutex mutex_;
    std::optional<QString> documents_;
};

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing or unreadable file yields an empty array, which comparisons then treat as no
        // content.
        return {};
    }
    return file.readAll();
}

inline void makeFile(const QString& path, qint64 size) {
    QFile file(path);
    // ASSERT_* in a void helper returns only from the helper, and the calling test goes on with
    // the failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // resize truncates or zero-fills to exactly size bytes, which gives the rollover tests a file
    // at a precise length.
    ASSERT_TRUE(file.resize(size));
}

inline QDateTime localTime(int year, int month, int day, int hour = 12) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::LocalTime);
}
