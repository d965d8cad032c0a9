/*
 * Names the core library file by platform, .dylib on macOS and .so elsewhere, and finds it through
 * programLibraryPath.
 */
#include "bridge/core_library_location.h"

#include "platform/program_library_path.h"

QString coreLibraryFileName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("libplimo_core.dylib");
#else
    return QStringLiteral("libplimo_core.so");
#endif
}

QString defaultCoreLibraryPath() {
    return programLibraryPath(coreLibraryFileName());
}
