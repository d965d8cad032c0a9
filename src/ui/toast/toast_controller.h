#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <optional>

#include "common/time/clock.h"
#include "ui/toast/toast_sink.h"
#include "ui/toast/toast_state.h"

class QQmlEngine;
class QJSEngine;

// The one toast of the process. show() replaces whatever is on screen at once and hides the
// new toast after its duration; the hidden state stays so the view can animate it out.
class ToastController : public QObject, public ToastSink {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasToast READ hasToast NOTIFY changed)
    Q_PROPERTY(bool visible READ isVisible NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString kind READ kindName NOTIFY changed)
    // Changes whenever a toast that differs from the one on screen is shown, so the view
    // replays its entrance only for a new toast.
    Q_PROPERTY(int generation READ generation NOTIFY changed)
public:
    // Not default-constructible, so QML takes the process instance from create().
    explicit ToastController(Clock& clock, QObject* parent = nullptr);
    ~ToastController() override;

    // The application's controller (see ProcessService).
    static ToastController& instance();
    static ToastController* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    void show(const QString& message, AppToastKind kind, std::chrono::milliseconds duration);
    // From views: kind by name ("success", "error", "info", "warning"), 2 s when not given.
    Q_INVOKABLE void showToast(const QString& message, const QString& kind, int durationMs = 2000);
    void toast(AppToastKind kind, const QString& message) override;

    const std::optional<ToastState>& state() const { return state_; }
    bool hasToast() const { return state_.has_value(); }
    bool isVisible() const { return state_ && state_->visible; }
    QString message() const { return state_ ? state_->message : QString(); }
    QString kindName() const;
    int generation() const { return generation_; }

signals:
    void changed();

private:
    OneShot hideTimer_;
    std::optional<ToastState> state_;
    int generation_ = 0;
};
