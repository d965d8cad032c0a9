/*
 * Control functions of the scriptable fake transfer core used by the bridge
 * tests. The fake exports the five core functions and these; a test binds
 * them by name from the same library the client loads.
 */
#ifndef PLIMO_FAKE_CORE_CONTROL_H
#define PLIMO_FAKE_CORE_CONTROL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How the fake answers a request. */
enum FakeReplyMode {
    FAKE_REPLY_NONE = 0,       /* no answer */
    FAKE_REPLY_AT_ONCE = 1,    /* posted inside FFIRequest, on the caller's thread */
    FAKE_REPLY_FROM_THREAD = 2 /* posted from another thread after a delay */
};

/* Forgets every script, count and request; waits for posting threads. */
void fake_core_reset(void);
void fake_core_set_initialize_result(uint8_t result);
/* Whether requests are kept for fake_core_request (on after a reset). */
void fake_core_set_keep_requests(int keep);

/* From now on InitCore waits until fake_core_release_init_core (a release before it counts)
   or until its time runs out (10 s). */
void fake_core_hold_init_core(void);
void fake_core_release_init_core(void);
/* Whether the last held InitCore ended by its release rather than by its time running out. */
int fake_core_held_init_core_was_released(void);

uint32_t fake_core_initialize_count(void);
uint32_t fake_core_init_core_count(void);
uint32_t fake_core_start_network_count(void);
/* Copies the last InitCoreParams bytes when they fit; returns their length. */
size_t fake_core_last_init_params(unsigned char* out, size_t capacity);

uint32_t fake_core_request_count(void);
/* Copies the bytes of request `index` when they fit; returns their length. */
size_t fake_core_request(uint32_t index, unsigned char* out, size_t capacity);

/* The next request is answered with this FFIResponse, its requestId set to the request's. */
void fake_core_script_reply(const unsigned char* response, uint32_t length, int mode,
                            uint32_t delay_ms);
/* Requests without a scripted answer get this one (mode FAKE_REPLY_NONE: none, except the local
   peer info request, which is then answered at once as the core does: a peer id, and an address
   and a port once the network was started). */
void fake_core_set_default_reply(const unsigned char* response, uint32_t length, int mode,
                                 uint32_t delay_ms);

/* Posts a block with these payload bytes; false when the port refused it. */
int fake_core_post_reply(const unsigned char* payload, uint32_t length);
int fake_core_post_event(const unsigned char* payload, uint32_t length);
int fake_core_post_to_port(int64_t port, const unsigned char* payload, uint32_t length);
/* Posts from another thread after `delay_ms`. */
void fake_core_post_reply_from_thread(const unsigned char* payload, uint32_t length,
                                      uint32_t delay_ms);
/* Posts the message 0, which refers to no block. */
int fake_core_post_null_reply(void);
/* Blocks until every posting thread has finished. */
void fake_core_wait_threads(void);

int64_t fake_core_reply_port(void);
int64_t fake_core_event_port(void);

uint32_t fake_core_free_count(void);
/* Blocks posted and not given back yet. */
uint32_t fake_core_live_block_count(void);
/* FreePortMemory calls with an address that is not a live block. */
uint32_t fake_core_bad_free_count(void);

#ifdef __cplusplus
}
#endif

#endif /* PLIMO_FAKE_CORE_CONTROL_H */
