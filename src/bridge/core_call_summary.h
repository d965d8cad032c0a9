#pragma once

#include <QString>

#include "core2app/ffi.pb.h"

// The summaries that follow the request and response lines of the core call
// log, chosen by the request's kind name ("SendFile", ...).
QString buildRequestSummary(const QString& kind, const core2app::FFIRequest& request);
// Empty, or ", " + details, appended right after the elapsed milliseconds.
QString buildResponseSummary(const QString& kind, const core2app::FFIResponse& response);
