/*
 * Hands freed heap memory back to macOS through malloc zones.
 */
#include "platform/memory.h"

#include <malloc/malloc.h>

namespace plimo::platform {

void releaseFreeHeap() {
    ::malloc_zone_pressure_relief(nullptr, 0);
}

}  // namespace plimo::platform
