#pragma once

#include <QLoggingCategory>

// Developer output of the telemetry facade and its helpers.
Q_DECLARE_LOGGING_CATEGORY(lcRumMonitor)
