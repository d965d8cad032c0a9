#pragma once

#include <QCoro/QCoroTask>

#include <memory>

#include "bootstrap/orvel_bootstrap.h"

class QQmlEngine;
class QQuickWindow;
class RootViewLoader;

// The desktop start: runs the start-up sequence with the real services, styling `window` and
// mounting the root view into it. The engine and the window belong to the host program and must
// outlive the run.
namespace DesktopMain {

QCoro::Task<BootstrapEnd> run(QQmlEngine& engine, QQuickWindow& window);

// The steps of the desktop start; the mount step creates the root view through `rootView`.
BootstrapSteps desktopSteps(QQmlEngine& engine, QQuickWindow& window,
                            std::shared_ptr<RootViewLoader> rootView);

}  // namespace DesktopMain
