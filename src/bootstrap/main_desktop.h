#pragma once

#include <QCoro/QCoroTask>

#include "bootstrap/orvel_bootstrap.h"

class QQmlEngine;
class QQuickWindow;

// The desktop start: runs the start-up sequence with the real services, styling `window` and
// mounting the root view into it. The engine and the window belong to the host program and must
// outlive the run.
namespace DesktopMain {

QCoro::Task<BootstrapEnd> run(QQmlEngine& engine, QQuickWindow& window);

// The steps of the desktop start (exposed for the start-up measurement).
BootstrapSteps desktopSteps(QQmlEngine& engine, QQuickWindow& window);

}  // namespace DesktopMain
