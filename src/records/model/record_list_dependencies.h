#pragma once

#include "common/time/clock.h"

class CoreRequests;
class CoreEvents;
class AdController;

// What a record list (or the activity tracker) works with, handed in by whoever makes it: the
// application's, or in tests a gateway and event stream over a fake core and a hand-driven clock.
struct RecordListDependencies {
    CoreRequests& caller;
    // None: the list does not follow the core's events.
    CoreEvents* events = nullptr;
    // Told the first time a transfer is seen completed; none in tests that do not look.
    AdController* ads = nullptr;
    Clock& clock = Clock::system();
};
