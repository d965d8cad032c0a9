// One TLS session driven by hand over memory buffers: ciphertext from the
// socket goes in with feed(), plaintext comes out with read(); plaintext goes
// in with write() and the ciphertext waits in an output buffer that the
// connection hands to the socket in one large write. No socket work here.
#pragma once

#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace plimo::net {

class TlsSession {
public:
    enum class Status { Ok, WantRead, Closed, Failed };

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

    // Up to `size` bytes of plaintext; 0 when none is available, with the
    // reason in `status` (WantRead: feed more).
    size_t read(uint8_t* out, size_t size, Status& status);

    // Encrypts all of `data` into the output buffer.
    bool write(const uint8_t* data, size_t size);

    bool hasOutput() const;
    // Hands out the ciphertext produced so far; the bytes stay valid until
    // releaseOutput(), while later writes go to a second buffer.
    void takeOutput(const uint8_t*& data, size_t& size);
    void releaseOutput();

    // The last OpenSSL error as text (for logs).
    std::string lastError() const { return lastError_; }

private:
    Status fail();

    SSL* ssl_ = nullptr;
    BIO* spare_ = nullptr;     // the output buffer not in use by the session
    BIO* inflight_ = nullptr;  // the output buffer being written to the socket
    std::string lastError_;
};

}  // namespace plimo::net
