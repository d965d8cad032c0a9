#pragma once

#include <memory>

class QQmlEngine;
class StartupTelemetry;

// Passes unhandled errors to telemetry: the errors and warnings of the views of `engine` (which
// it still prints as before) and the errors of work nobody waits for. `engine` may be null.
void installRumErrorHooks(QQmlEngine* engine, std::shared_ptr<StartupTelemetry> telemetry);
