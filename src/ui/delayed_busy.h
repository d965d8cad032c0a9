#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "common/time/clock.h"

// When to show a busy indicator: only once `busy` has lasted `showDelay` (400 ms), and then
// for at least `minimumVisible` (300 ms), so short work never flashes an indicator and long
// work never flickers. DelayedBusyBuilder.qml binds its content to `showBusy`.
class DelayedBusy : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(int showDelay READ showDelay WRITE setShowDelay NOTIFY timingChanged)
    Q_PROPERTY(int minimumVisible READ minimumVisible WRITE setMinimumVisible NOTIFY timingChanged)
    Q_PROPERTY(bool showBusy READ showBusy NOTIFY showBusyChanged)
public:
    explicit DelayedBusy(QObject* parent = nullptr);
    explicit DelayedBusy(Clock& clock, QObject* parent = nullptr);
    ~DelayedBusy() override;

    // The clock of instances made without one (views); tests put a hand-driven one in.
    // Null restores the system clock.
    static void setDefaultClock(Clock* clock);

    bool busy() const { return busy_; }
    void setBusy(bool busy);
    int showDelay() const { return showDelayMs_; }
    void setShowDelay(int ms);
    int minimumVisible() const { return minimumVisibleMs_; }
    void setMinimumVisible(int ms);
    bool showBusy() const { return showBusy_; }

signals:
    void busyChanged();
    void timingChanged();
    void showBusyChanged();

private:
    void startShowTimer();
    void onShowTimer();
    void onMinimumTimer();
    void hide();

    OneShot showTimer_;
    OneShot minimumTimer_;
    bool busy_ = false;
    bool showBusy_ = false;
    bool minimumElapsed_ = false;
    int showDelayMs_ = 400;
    int minimumVisibleMs_ = 300;
};
