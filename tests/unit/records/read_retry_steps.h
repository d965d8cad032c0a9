#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

#include "record_server.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

// Steps the clock 12 s in steps of 100 ms, calling `at(t)` before each step settles; the times
// (ms) at which a read of `kind` reached the server, counted from the first step.
inline std::vector<int> readTimesOver12s(RecordServer& server, FakeClock& clock,
                                         RecordServer::Case kind, int readsBefore,
                                         const std::function<void(int t)>& at) {
    std::vector<int> readsAt;
    int seen = readsBefore;
    for (int t = 0; t <= 12000; t += 100) {
        at(t);
        server.settle();
        for (; seen < server.count(kind); ++seen) {
            readsAt.push_back(t);
        }
        clock.advance(std::chrono::milliseconds(100));
    }
    return readsAt;
}

// The ERROR lines of the application log whose message starts with `prefix`.
inline std::vector<LogCapture::AppLogEntry> errorLinesStartingWith(const LogCapture& log,
                                                                   const QString& prefix) {
    std::vector<LogCapture::AppLogEntry> errors;
    for (auto& line : log.startingWith(prefix)) {
        if (line.level == LogLevel::error) {
            errors.push_back(line);
        }
    }
    return errors;
}
