#pragma once

#include <QObject>

// Tells when the application returns to the resumed (active) state.
class AppLifecycleSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The application's own state changes (a no-op source without a GUI application).
    static AppLifecycleSource& application();

signals:
    void resumed();
};
