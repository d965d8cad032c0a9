#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

// Brings one received transfer into view once: the route's focus id is taken up the first
// time its row is listed after a loaded page, then highlighted for one reveal. A new id starts
// over; an id that is never listed is never taken up.
class RecordListFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Views see the ids as their decimal text, "" for none.
    // The id to bring into view; -1 (any negative or malformed text) for none. Setting it resets
    // the focus.
    Q_PROPERTY(QString target READ targetText WRITE setTargetText NOTIFY targetChanged)
    // The id whose row shows the highlight now; -1 for none.
    Q_PROPERTY(QString highlightedId READ highlightedIdText NOTIFY highlightedIdChanged)
    Q_PROPERTY(bool handled READ handled NOTIFY targetChanged)
    Q_PROPERTY(bool scheduled READ scheduled NOTIFY targetChanged)
public:
    using QObject::QObject;

    qint64 target() const { return target_; }
    void setTarget(qint64 id);
    QString targetText() const;
    void setTargetText(const QString& id);
    qint64 highlightedId() const { return highlighted_; }
    QString highlightedIdText() const;
    bool handled() const { return handled_; }
    bool scheduled() const { return scheduled_; }

    // On a loaded page: whether the view should bring the target into view after the next
    // frame (then it calls take()). Nothing without a target, once handled, while scheduled
    // or while the target is not listed.
    Q_INVOKABLE bool schedule(bool targetListed);
    // After that frame: the focus is taken up; the id to scroll to (-1 when the view went).
    qint64 take(bool mounted = true);
    Q_INVOKABLE QString takeId(bool mounted = true);
    void highlight(qint64 id);
    Q_INVOKABLE void highlightId(const QString& id);
    Q_INVOKABLE void clearHighlight();

signals:
    void targetChanged();
    void highlightedIdChanged();

private:
    qint64 target_ = -1;
    qint64 highlighted_ = -1;
    bool handled_ = true;
    bool scheduled_ = false;
};
