#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "bootstrap/app_services.h"
#include "common/logger/file_log_sink.h"
#include "common/time/clock.h"

// The root's parts for a test or a screenshot program: `parts` with an application log that
// writes no file, so that nothing lands in the documents folder of the person running them.
inline AppServicesParts logFreeParts(AppServicesParts parts = {}) {
    parts.logSink =
        std::make_unique<FileLogSink>([] { return std::optional<QString>(); }, Clock::system());
    return parts;
}
