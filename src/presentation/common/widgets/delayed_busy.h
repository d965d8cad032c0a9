#pragma once

#include "presentation/common/timing/one_shot_timer.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <memory>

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
    explicit DelayedBusy(OneShotTimerFactory timers, QObject* parent = nullptr);
    ~DelayedBusy() override;

    // The timers of instances made without a factory (views); tests put hand-driven ones in.
    // An empty factory restores the event loop's timers.
    static void setDefaultTimerFactory(OneShotTimerFactory timers);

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

    std::unique_ptr<OneShotTimer> showTimer_;
    std::unique_ptr<OneShotTimer> minimumTimer_;
    bool busy_ = false;
    bool showBusy_ = false;
    bool minimumElapsed_ = false;
    int showDelayMs_ = 400;
    int minimumVisibleMs_ = 300;
};
