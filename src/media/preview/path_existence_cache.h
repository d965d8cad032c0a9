#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

#include "common/time/clock.h"

// Remembers for a while that a path exists. Only positive answers are kept, so a
// path that appears is seen at once, and a removed one may still read as existing
// until its entry is older than the time-to-live.
class PathExistenceCache {
public:
    explicit PathExistenceCache(std::chrono::milliseconds timeToLive,
                                Clock& clock = Clock::system());

    QCoro::Task<bool> exists(QString path);
    // The same answer, given at once.
    bool existsNow(const QString& path);

private:
    std::chrono::milliseconds timeToLive_;
    Clock& clock_;
    QHash<QString, QDateTime> checkedAt_;
};
