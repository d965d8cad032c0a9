#pragma once

#include <QString>

#include <cstdint>

#include "common/error/result.h"

// The five C functions of a transfer core, each bound by its symbol name the
// first time it is called and kept for the rest of the run. The library is
// opened from the given path only (never through the library search path)
// and is never closed: the core's threads live until the process ends.
// A function that cannot be bound (library or symbol missing) is not called:
// the reason comes back instead.
class CoreLibrary {
public:
    explicit CoreLibrary(QString libraryPath);
    CoreLibrary(const CoreLibrary&) = delete;
    CoreLibrary& operator=(const CoreLibrary&) = delete;

    const QString& libraryPath() const { return path_; }

    Result<uint8_t, QString> initializePortApi(void* api);
    Result<void, QString> initCore(const unsigned char* data, uint32_t length);
    Result<void, QString> startNetwork();
    Result<void, QString> ffiRequest(const unsigned char* data, uint32_t length);
    Result<void, QString> freePortMemory(void* block);

private:
    // The address of `symbol` in `slot`, bound on first use.
    template <class Function>
    Result<Function, QString> bound(Function& slot, const char* symbol);
    Result<void*, QString> resolve(const char* symbol);

    QString path_;
    void* handle_ = nullptr;
    uint8_t (*initializePortApi_)(void*) = nullptr;
    void (*initCore_)(const unsigned char*, uint32_t) = nullptr;
    void (*startNetwork_)() = nullptr;
    void (*ffiRequest_)(const unsigned char*, uint32_t) = nullptr;
    void (*freePortMemory_)(void*) = nullptr;
};
