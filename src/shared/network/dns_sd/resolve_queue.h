#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The services being resolved, at most `limit` at once; the others wait in
// the order they were asked for. Each resolution holds connections to the
// mDNS daemon (with some daemons a thread) until it ends, and any host on
// the network can announce services without end.
class ResolveQueue {
public:
    static constexpr qsizetype kLimit = 8;

    explicit ResolveQueue(qsizetype limit = kLimit) : limit_(limit) {}

    enum class Added { Start, Waits, Already };
    // Start: `name` runs from now until ended(); Waits: it starts from ended()
    // once there is room; Already: running or waiting.
    Added add(const QString& name);
    // `name` stopped running, or left the queue; returns the names that run
    // from now, in the order they were asked for.
    QStringList ended(const QString& name);
    void clear();

    qsizetype running() const { return running_.size(); }
    qsizetype waiting() const { return waiting_.size(); }

private:
    qsizetype limit_;
    QSet<QString> running_;
    QStringList waiting_;
};
