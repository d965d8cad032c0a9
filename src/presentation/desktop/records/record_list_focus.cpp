/*
 * Holds one record id to bring into view once. setTarget arms it, schedule marks it pending once
 * the list contains it, and take hands it out a single time when the list is mounted.
 */
#include "record_list_focus.h"

void RecordListFocus::setTarget(qint64 id) {
    // Every negative id becomes -1 and counts as already handled, so it is never scheduled.
    if (id < 0) {
        id = -1;
    }
    target_ = id;
    handled_ = id < 0;
    scheduled_ = false;
    clearHighlight();
    emit targetChanged();
}

bool RecordListFocus::schedule(bool targetListed) {
    if (target_ < 0 || handled_ || scheduled_ || !targetListed) {
        return false;
    }
    scheduled_ = true;
    emit targetChanged();
    return true;
}

qint64 RecordListFocus::take(bool mounted) {
    if (!scheduled_) {
        return -1;
    }
    scheduled_ = false;
    // An unmounted list drops the pending request without marking it handled, so a later schedule
    // can try again.
    if (!mounted) {
        emit targetChanged();
        return -1;
    }
    handled_ = true;
    emit targetChanged();
    return target_;
}

void RecordListFocus::highlight(qint64 id) {
    if (highlighted_ != id) {
        highlighted_ = id;
        emit highlightedIdChanged();
    }
}

void RecordListFocus::clearHighlight() {
    highlight(-1);
}
