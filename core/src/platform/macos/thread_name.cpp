#include "platform/thread_name.h"

#include <pthread.h>

namespace plimo::platform {

void nameThisThread(const char* name) {
    // Names only the calling thread.
    ::pthread_setname_np(name);
}

}  // namespace plimo::platform
