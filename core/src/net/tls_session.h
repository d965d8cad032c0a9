// One TLS session driven by hand: ciphertext comes in with feed() or straight
// from a socket given to readFrom(), plaintext comes out with read();
// plaintext goes in with write() and its records go into a socket given to
// writeTo() (else they collect for takeOutput()). A socket is only read and
// written with calls that do not block: one read brings many records into
// the session's receive buffer, and the records of one write go out in few
// large writes.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "net/byte_buffer.h"

namespace plimo::net {

class TlsSession {
public:
    // WantWrite: the socket took only part of what had to go out; the call
    // is made again (with the same data, for write()) once it takes more.
    enum class Status { Ok, WantRead, WantWrite, Closed, Failed };

    // Builds that define FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION take a null
    // context for a session that passes bytes through unencrypted.
    TlsSession(SSL_CTX* context, bool client);
    ~TlsSession();
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;

    SSL* native() const { return ssl_; }

    // Advances the handshake: Ok once it is complete, WantRead while it needs
    // more bytes from the peer.
    Status handshake();

    // Ciphertext received from the socket.
    bool feed(const uint8_t* data, size_t size);
    // The same, taking over the buffer.
    void feed(Bytes&& data);
    // Fed bytes not yet taken in by TLS.
    size_t inputPending() const { return inputPending_; }

    // Reads ciphertext from socket `fd` once the fed bytes are used up
    // (without blocking: read() says WantRead when it has nothing). -1 stops
    // using the socket.
    void readFrom(int fd) { socket_ = fd; }
    // Why the socket gives no more: 0 at its end, an errno value when it
    // failed; -1 while it may give more.
    int socketStop() const { return socketStop_; }

    // Writes ciphertext into socket `fd` (without blocking). -1 collects it
    // in the output buffer instead.
    void writeTo(int fd) { writeSocket_ = fd; }

    // Up to `size` bytes of plaintext; 0 when none is available, with the
    // reason in `status` (WantRead: feed more).
    size_t read(uint8_t* out, size_t size, Status& status);

    // Encrypts all of `data` and hands it on: Ok once all of it went, else
    // WantWrite (call again with the same data and size) or Failed.
    Status write(const uint8_t* data, size_t size);

    bool hasOutput() const;
    // Moves the ciphertext produced so far into `out` (replacing its content;
    // the session keeps the room of out's old buffer for what comes next).
    bool takeOutput(Bytes& out);

    // The last OpenSSL error as text (for logs).
    std::string lastError() const { return lastError_; }

private:
    friend struct TlsSessionBio;
    Status fail();
    Status outcome(int result);

    SSL* ssl_ = nullptr;
    std::string lastError_;
    std::deque<Bytes> input_;
    size_t inputHead_ = 0;  // bytes of input_.front() already taken
    size_t inputPending_ = 0;
    int socket_ = -1;
    int socketStop_ = -1;
    Bytes received_;             // read from the socket, not yet taken by TLS
    size_t receivedHead_ = 0;    // bytes of received_ already taken
    Status ended_ = Status::Ok;  // Closed or Failed after the bytes read() gave
    int writeSocket_ = -1;
    int writeStop_ = -1;          // errno of a failed socket write
    size_t plainSent_ = 0;        // of the plaintext write under way, without TLS
    bool writeUnderWay_ = false;  // write() said WantWrite
    size_t recordsToFollow_ = 0;  // in the write under way, after the one sent
    Bytes gather_;                // records taken, not yet in the socket (pooled)
    size_t gatherSent_ = 0;       // of gather_
    Bytes output_;
};

}  // namespace plimo::net
