// Names the calling thread for debuggers and process lists (at most 15
// characters are kept). One implementation per platform, chosen by the build.
#pragma once

namespace plimo::platform {

void nameThisThread(const char* name);

}  // namespace plimo::platform
