#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

#include <chrono>
#include <optional>

#include "common/time/clock.h"

// The speed and remaining-time texts of a running transfer, changed at most once a second:
// progress arrives up to ten times a second, and a text that changes that often is unreadable
// and redraws the card each time. A change after a quiet second shows on the next turn of the
// event loop; one within the second waits for the
// rest of the second. Values bound while QML builds the object show at once, and so does a
// remaining time that goes away.
class TransferRateThrottle : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY inputChanged)
    Q_PROPERTY(QString remainingText READ remainingText WRITE setRemainingText NOTIFY inputChanged)
    Q_PROPERTY(double shownSpeed READ shownSpeed NOTIFY shownChanged)
    Q_PROPERTY(QString shownRemainingText READ shownRemainingText NOTIFY shownChanged)

public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    explicit TransferRateThrottle(QObject* parent = nullptr);
    explicit TransferRateThrottle(Clock& clock, QObject* parent = nullptr);

    double speed() const { return speed_; }
    void setSpeed(double speed);
    QString remainingText() const { return remainingText_; }
    void setRemainingText(const QString& text);

    double shownSpeed() const { return shownSpeed_; }
    QString shownRemainingText() const { return shownRemainingText_; }

    void classBegin() override { building_ = true; }
    void componentComplete() override;

signals:
    void inputChanged();
    void shownChanged();

private:
    void inputMoved();
    void show();

    Clock& clock_;
    OneShot pending_;
    std::optional<qint64> lastShownMs_;
    bool building_ = false;
    double speed_ = 0;
    QString remainingText_;
    double shownSpeed_ = 0;
    QString shownRemainingText_;
};
