#pragma once

#include <QPointer>
#include <QWindow>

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
    QWindow& window();
    void onScreenRemoved();

    QPointer<QWindow> window_;
};
