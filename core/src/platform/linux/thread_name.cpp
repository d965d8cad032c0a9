/*
 * Linux naming of the calling thread: pthread_setname_np applied to pthread_self.
 */
#include "platform/thread_name.h"

#include <pthread.h>

namespace plimo::platform {

void nameThisThread(const char* name) {
    ::pthread_setname_np(::pthread_self(), name);
}

}  // namespace plimo::platform
