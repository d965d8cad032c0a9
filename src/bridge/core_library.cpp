/*
 * Opens the core library on first use and hands out its functions. Each public method binds its
 * symbol through bound and caches the pointer in its own slot, and resolve opens the library on
 * the first bind and keeps the handle. A failure comes back as text and leaves the slot or handle
 * null, so a later call tries again.
 */
#include "bridge/core_library.h"

#include <dlfcn.h>

#include <QFileInfo>

CoreLibrary::CoreLibrary(QString libraryPath) : path_(std::move(libraryPath)) {}

Result<void*, QString> CoreLibrary::resolve(const char* symbol) {
    if (handle_ == nullptr) {
        // An absolute path keeps dlopen away from the library search path.
        const QString absolute = QFileInfo(path_).absoluteFilePath();
        // RTLD_NOW resolves all of the library's symbols at load, so an unresolved one fails here
        // rather than during a call. RTLD_LOCAL keeps its symbols out of the global namespace of
        // later loads.
        handle_ = dlopen(QFile::encodeName(absolute).constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* reason = dlerror();
            // dlerror may return null, and then the absolute path stands as the reason.
            return QString(QStringLiteral("cannot open core library: ") +
                           (reason != nullptr ? QString::fromLocal8Bit(reason) : absolute));
        }
    }
    // Clears any stale error, so the dlerror after dlsym reports only this lookup.
    dlerror();
    void* address = dlsym(handle_, symbol);
    if (address == nullptr) {
        const char* reason = dlerror();
        return QString(QStringLiteral("cannot bind ") + QLatin1String(symbol) +
                       QStringLiteral(": ") +
                       (reason != nullptr ? QString::fromLocal8Bit(reason)
                                          : QStringLiteral("symbol is null")));
    }
    return address;
}

template <class Function>
Result<Function, QString> CoreLibrary::bound(Function& slot, const char* symbol) {
    if (slot == nullptr) {
        auto address = resolve(symbol);
        if (!address) {
            return std::move(address).error();
        }
        slot = reinterpret_cast<Function>(*address);
    }
    return slot;
}

Result<uint8_t, QString> CoreLibrary::initializePortApi(void* api) {
    const auto function = bound(initializePortApi_, "InitializePortApi");
    if (!function) {
        return function.error();
    }
    // Returns the library's own uint8_t status unchanged. An error here means only that the
    // function could not be bound.
    return (*function)(api);
}

Result<void, QString> CoreLibrary::initCore(const unsigned char* data, uint32_t length) {
    const auto function = bound(initCore_, "InitCore");
    if (!function) {
        return function.error();
    }
    (*function)(data, length);
    return {};
}

Result<void, QString> CoreLibrary::startNetwork() {
    const auto function = bound(startNetwork_, "StartNetwork");
    if (!function) {
        return function.error();
    }
    (*function)();
    return {};
}

Result<void, QString> CoreLibrary::ffiRequest(const unsigned char* data, uint32_t length) {
    const auto function = bound(ffiRequest_, "FFIRequest");
    if (!function) {
        return function.error();
    }
    (*function)(data, length);
    return {};
}

Result<void, QString> CoreLibrary::freePortMemory(void* block) {
    const auto function = bound(freePortMemory_, "FreePortMemory");
    if (!function) {
        return function.error();
    }
    (*function)(block);
    return {};
}
