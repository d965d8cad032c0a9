#pragma once

#include <QPointer>
#include <QWindow>

#include <coroutine>
#include <vector>

#include "shell/window/window_centring.h"
#include "shell/window/window_control.h"

// Window control over a QWindow and the application's screens. A window whose display goes away
// is centred again on a present one.
class QtWindowControl : public QObject, public WindowControl {
    Q_OBJECT
public:
    explicit QtWindowControl(QWindow* window, QObject* parent = nullptr);

    QCoro::Task<void> ensureInitialized() override;
    QCoro::Task<void> waitUntilReady() override;
    void abandon() override;
    void hideTitleBar() override;
    void resetWindowState() override;
    void setSize(QSize size) override;
    void centre(QSize size) override;
    void setMinimumSize(QSize size) override;
    void setBackgroundColour(QColor colour) override;
    void setTitle(const QString& title) override;
    void show() override;
    void focus() override;

    static std::vector<ScreenArea> screenAreas(int* primaryIndex);

private:
    // One turn of the event loop, or less when the set-up is abandoned meanwhile.
    struct Turn {
        QtWindowControl& control;
        bool await_ready() const noexcept { return control.abandoned_; }
        void await_suspend(std::coroutine_handle<> waiting);
        void await_resume() const noexcept {}
    };

    QWindow& window();
    void onScreenRemoved();
    void endTurn();

    QPointer<QWindow> window_;
    bool abandoned_ = false;
    std::coroutine_handle<> turnWaiting_;
};
