#pragma once

#include <optional>

#include "common/time/clock.h"

class IFFICaller;
class FFIEventStream;
class AdController;

// What a record list (or the activity tracker) works with. The process's own by default;
// tests hand in a gateway and event stream over a fake core and a hand-driven clock.
struct RecordListDependencies {
    IFFICaller* caller = nullptr;
    FFIEventStream* events = nullptr;
    // Told the first time a transfer is seen completed; none in tests that do not look.
    AdController* ads = nullptr;
    Clock* clock = &Clock::system();

    // The gateway, event stream and ad controller of the running program.
    // Every object that QML creates with its default constructor uses these.
    static RecordListDependencies process();
    // Replaces what process() answers (a screenshot or benchmark program with its own gateway);
    // none restores the process's own.
    static void setProcessOverride(std::optional<RecordListDependencies> dependencies);
};
