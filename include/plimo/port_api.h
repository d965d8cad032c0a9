/*
 * The table through which a transfer core posts messages to the
 * application's ports. The application owns the table; a core copies it
 * in InitializePortApi and may call `post` from any of its threads.
 *
 * A posted message is the address of a block the core allocated:
 *   [0..4)   N, uint32 little-endian
 *   [4..4+N) N payload bytes
 * The application hands every block back through FreePortMemory.
 */
#ifndef PLIMO_PORT_API_H
#define PLIMO_PORT_API_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLIMO_PORT_API_VERSION 1u

typedef struct PlimoPortApi {
    uint32_t version;
    void* context;
    /* Posts `message` (a block address) to `port`; false when the port is closed. */
    bool (*post)(void* context, int64_t port, int64_t message);
} PlimoPortApi;

#ifdef __cplusplus
}
#endif

#endif /* PLIMO_PORT_API_H */
