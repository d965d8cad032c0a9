#pragma once

#include <QObject>

#include <functional>
#include <optional>

enum class RumLifecycleState { resumed, inactive, hidden, paused, detached };

// The lifecycle state of a Qt application state.
RumLifecycleState rumLifecycleState(Qt::ApplicationState state);

// Connects `onChange` to the application's state changes (a GUI application
// only); the connection lives as long as `context`.
void watchApplicationLifecycle(QObject* context, std::function<void(RumLifecycleState)> onChange);
