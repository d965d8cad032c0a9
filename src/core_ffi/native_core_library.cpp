/*
 * Loads the core library lazily and binds its exported entry points. Each wrapper resolves its
 * symbol on the first call and caches the function pointer. resolve opens the library once, on
 * first need, and throws CoreBindingError when opening or binding fails, so any wrapper's first
 * call may throw.
 */
#include "core_ffi/native_core_library.h"

#include <dlfcn.h>

#include <QFileInfo>

NativeCoreLibrary::NativeCoreLibrary(QString libraryPath) : path_(std::move(libraryPath)) {}

void* NativeCoreLibrary::resolve(const char* symbol) {
    if (handle_ == nullptr) {
        // An absolute path keeps dlopen away from the library search path.
        const QString absolute = QFileInfo(path_).absoluteFilePath();
        // RTLD_NOW makes the open fail at once on unresolved symbols. RTLD_LOCAL keeps the
        // library's symbols out of the global namespace for libraries loaded later.
        handle_ = dlopen(QFile::encodeName(absolute).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* reason = dlerror();
            throw CoreBindingError(std::string("cannot open core library: ") +
                                   (reason != nullptr ? reason : absolute.toStdString()));
        }
    }
    // Clears any earlier error, so the dlerror after dlsym reports only this lookup.
    dlerror();
    void* address = dlsym(handle_, symbol);
    // A null address is treated as failure even when dlerror has nothing to report.
    if (address == nullptr) {
        const char* reason = dlerror();
        throw CoreBindingError(std::string("cannot bind ") + symbol + ": " +
                               (reason != nullptr ? reason : "symbol is null"));
    }
    return address;
}

// Returns the library's status byte unchanged; callers decide what counts as success.
uint8_t NativeCoreLibrary::initializePortApi(void* api) {
    if (initializePortApi_ == nullptr) {
        initializePortApi_ = reinterpret_cast<uint8_t (*)(void*)>(resolve("InitializePortApi"));
    }
    return initializePortApi_(api);
}

void NativeCoreLibrary::initCore(const unsigned char* data, uint32_t length) {
    if (initCore_ == nullptr) {
        initCore_ = reinterpret_cast<void (*)(const unsigned char*, uint32_t)>(resolve("InitCore"));
    }
    initCore_(data, length);
}

void NativeCoreLibrary::startNetwork() {
    if (startNetwork_ == nullptr) {
        startNetwork_ = reinterpret_cast<void (*)()>(resolve("StartNetwork"));
    }
    startNetwork_();
}

void NativeCoreLibrary::ffiRequest(const unsigned char* data, uint32_t length) {
    if (ffiRequest_ == nullptr) {
        ffiRequest_ =
            reinterpret_cast<void (*)(const unsigned char*, uint32_t)>(resolve("FFIRequest"));
    }
    ffiRequest_(data, length);
}

void NativeCoreLibrary::freePortMemory(void* block) {
    if (freePortMemory_ == nullptr) {
        freePortMemory_ = reinterpret_cast<void (*)(void*)>(resolve("FreePortMemory"));
    }
    freePortMemory_(block);
}
