/*
 * Maps Qt application states to telemetry lifecycle states and forwards each state change to a
 * callback; detached is never produced here.
 */
#include "monitoring/rum_lifecycle.h"

#include <QGuiApplication>

RumLifecycleState rumLifecycleState(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive:
            return RumLifecycleState::resumed;
        case Qt::ApplicationInactive:
            return RumLifecycleState::inactive;
        case Qt::ApplicationHidden:
            return RumLifecycleState::hidden;
        case Qt::ApplicationSuspended:
            return RumLifecycleState::paused;
    }
    // Reached only for a value outside the four handled states.
    return RumLifecycleState::inactive;
}

void watchApplicationLifecycle(QObject* context, std::function<void(RumLifecycleState)> onChange) {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application nothing is connected, and the callback is never called.
    if (!app) {
        return;
    }
    QObject::connect(app, &QGuiApplication::applicationStateChanged, context,
                     [onChange = std::move(onChange)](Qt::ApplicationState state) {
                         onChange(rumLifecycleState(state));
                     });
}
