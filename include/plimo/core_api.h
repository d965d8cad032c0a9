/*
 * The five C functions every transfer core exports.
 */
#ifndef PLIMO_CORE_API_H
#define PLIMO_CORE_API_H

#include <stdint.h>

#include "plimo/port_api.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define PLIMO_CORE_EXPORT __declspec(dllexport)
#else
#define PLIMO_CORE_EXPORT __attribute__((visibility("default")))
#endif

/* `api` points to a PlimoPortApi; non-zero means success. */
PLIMO_CORE_EXPORT uint8_t InitializePortApi(void* api);
/* One serialised InitCoreParams; the buffer is valid only during the call. */
PLIMO_CORE_EXPORT void InitCore(const unsigned char* data, uint32_t length);
PLIMO_CORE_EXPORT void StartNetwork(void);
/* One serialised FFIRequest; the reply comes later on the reply port. */
PLIMO_CORE_EXPORT void FFIRequest(const unsigned char* data, uint32_t length);
/* Gives back one block the core posted to a port. */
PLIMO_CORE_EXPORT void FreePortMemory(void* block);

#ifdef __cplusplus
}
#endif

#endif /* PLIMO_CORE_API_H */
