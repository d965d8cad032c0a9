#pragma once

#include <QObject>
#include <QStringList>

#include <chrono>

#include "bridge/local_state_notice.h"

class CoreEvents;
class StateBox;
class ToastController;

// Tells the person in a warning toast, and the log, when the core replaced damaged local state
// (its database, this device's identity) at start, or the application's own state file was reset.
// The core says so while it starts, so watch() comes before the core is started.
class LocalStateToasts : public QObject {
    Q_OBJECT
public:
    // Long enough to read a file name.
    static constexpr std::chrono::seconds kDuration{12};

    LocalStateToasts(CoreEvents& events, ToastController& toasts, QObject* parent = nullptr);

    // Subscribes once; later calls do nothing.
    void watch();

    // Tells, once, that the application's own state file could not be read and was moved
    // aside (its settings start over); nothing when `box` opened as it was.
    void tellIfReset(const StateBox& box);

    // What the person reads about `notice`, in the current language.
    static QString messageFor(const LocalStateNotice& notice);

private:
    void show(const LocalStateNotice& notice);

    CoreEvents& events_;
    ToastController& toasts_;
    bool watching_ = false;
    // This run's notices, shown together: a second one does not hide the first.
    QStringList messages_;
};
