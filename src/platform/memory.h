// What the application asks of the system's memory allocator: one
// implementation per platform (linux/, macos/), chosen by the build.
#pragma once

namespace plimo::platform {

// Gives the heap memory freed so far back to the system, where the allocator
// would otherwise keep it for later.
void releaseFreeHeap();

}  // namespace plimo::platform
