/*
 * Tracks one target transfer id through a small state machine: setTarget arms it with handled_
 * false, schedule marks it pending once its row is listed, and take consumes it and sets handled_,
 * so each target is taken up at most once. Ids cross to QML as decimal text, with -1 standing for
 * none in both directions.
 */
#include "record_list_focus.h"

#include "ui/transfer_id_text.h"

#include <algorithm>

namespace {

QString textOf(qint64 id) {
    return id < 0 ? QString() : TransferIdText::format(id);
}

// Negative ids and malformed text are none.
qint64 idOf(const QString& text) {
    // Clamping turns any parse failure and any negative id into -1, so "-7" and "abc" both give
    // -1.
    return std::max<qint64>(TransferIdText::parse(text).value_or(-1), -1);
}

}  // namespace

void RecordListFocus::setTarget(qint64 id) {
    if (id < 0) {
        id = -1;
    }
    target_ = id;
    // A negative target counts as already handled, so schedule refuses it.
    handled_ = id < 0;
    scheduled_ = false;
    // A new target drops the highlight left by the previous one.
    clearHighlight();
    emit targetChanged();
}

QString RecordListFocus::targetText() const {
    return textOf(target_);
}

void RecordListFocus::setTargetText(const QString& id) {
    setTarget(idOf(id));
}

QString RecordListFocus::highlightedIdText() const {
    return textOf(highlighted_);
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
    // When the view went, the pending schedule is dropped but handled_ stays false, so a later
    // schedule can try again.
    if (!mounted) {
        emit targetChanged();
        return -1;
    }
    handled_ = true;
    emit targetChanged();
    return target_;
}

QString RecordListFocus::takeId(bool mounted) {
    return textOf(take(mounted));
}

void RecordListFocus::highlightId(const QString& id) {
    highlight(idOf(id));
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
