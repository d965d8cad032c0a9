#pragma once

#include <functional>
#include <memory>

namespace ombrel {

// A restartable single-shot countdown of the client; tests hand in one that a
// fake clock drives.
class RumTimer {
public:
    virtual ~RumTimer() = default;
    // (Re)starts the countdown; `fire` runs once when it ends, unless stopped first.
    virtual void start(int ms, std::function<void()> fire) = 0;
    virtual void stop() = 0;
};

using RumTimerFactory = std::function<std::unique_ptr<RumTimer>()>;

// A QTimer on the calling thread.
std::unique_ptr<RumTimer> makeQtRumTimer();

}  // namespace ombrel
