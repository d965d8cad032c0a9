#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

// A symbol of the core library could not be bound (library missing, symbol missing).
class CoreBindingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The five C functions of a transfer core, each bound by its symbol name the
// first time it is called and kept for the rest of the run. The library is
// opened from the given path only (never through the library search path)
// and is never closed: the core's threads live until the process ends.
class NativeCoreLibrary {
public:
    explicit NativeCoreLibrary(QString libraryPath);
    NativeCoreLibrary(const NativeCoreLibrary&) = delete;
    NativeCoreLibrary& operator=(const NativeCoreLibrary&) = delete;

    const QString& libraryPath() const { return path_; }

    // Each throws CoreBindingError when its symbol cannot be bound.
    uint8_t initializePortApi(void* api);
    void initCore(const unsigned char* data, uint32_t length);
    void startNetwork();
    void ffiRequest(const unsigned char* data, uint32_t length);
    void freePortMemory(void* block);

private:
    void* resolve(const char* symbol);

    QString path_;
    void* handle_ = nullptr;
    uint8_t (*initializePortApi_)(void*) = nullptr;
    void (*initCore_)(const unsigned char*, uint32_t) = nullptr;
    void (*startNetwork_)() = nullptr;
    void (*ffiRequest_)(const unsigned char*, uint32_t) = nullptr;
    void (*freePortMemory_)(void*) = nullptr;
};
