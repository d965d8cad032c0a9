/*
 * Hands freed heap memory back to Linux through glibc's trimming.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace plimo::platform {

void releaseFreeHeap() {
    ::malloc_trim(0);
}

}  // namespace plimo::platform
