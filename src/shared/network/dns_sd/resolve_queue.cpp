/*
 * Lets names into a running set up to the limit and keeps the rest waiting in request order. Each
 * ended() call frees a slot and starts waiting names first-in first-out.
 */
#include "shared/network/dns_sd/resolve_queue.h"

ResolveQueue::Added ResolveQueue::add(const QString& name) {
    if (running_.contains(name) || waiting_.contains(name)) {
        return Added::Already;
    }
    if (running_.size() >= limit_) {
        waiting_.append(name);
        return Added::Waits;
    }
    running_.insert(name);
    return Added::Start;
}

QStringList ResolveQueue::ended(const QString& name) {
    // The name is removed from both collections, so a name can leave the queue without ever
    // running.
    running_.remove(name);
    waiting_.removeAll(name);
    QStringList started;
    while (running_.size() < limit_ && !waiting_.isEmpty()) {
        const QString next = waiting_.takeFirst();
        running_.insert(next);
        started.append(next);
    }
    return started;
}

void ResolveQueue::clear() {
    running_.clear();
    waiting_.clear();
}
