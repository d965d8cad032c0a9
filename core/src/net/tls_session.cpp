#include "net/tls_session.h"

#include <openssl/err.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace plimo::net {

namespace {
// TLS reads ahead into a buffer of this size: one socket read brings many
// records, and the buffer stays in the cache.
constexpr size_t kReadAhead = 128u << 10;
}  // namespace

// The BIO under the session: reads take fed buffers, then the socket; writes
// append to the output buffer.
struct TlsSessionBio {
    static TlsSession* session(BIO* bio) { return static_cast<TlsSession*>(BIO_get_data(bio)); }

    static int read(BIO* bio, char* out, size_t size, size_t* done) {
        BIO_clear_retry_flags(bio);
        switch (pull(session(bio), out, size, done)) {
            case Pulled::Some:
                return 1;
            case Pulled::None:
                BIO_set_retry_read(bio);
                return 0;
            case Pulled::Stopped:
                return 0;
        }
        return 0;
    }

    enum class Pulled { Some, None, Stopped };

    // Up to `size` bytes: fed ones first, else what the socket has.
    static Pulled pull(TlsSession* s, char* out, size_t size, size_t* done) {
        *done = 0;
        if (s->inputPending_ > 0) {
            take(s, out, size, done);
            return Pulled::Some;
        }
        if (s->socket_ < 0 || s->socketStop_ >= 0) {
            return s->socketStop_ >= 0 ? Pulled::Stopped : Pulled::None;
        }
        for (;;) {
            const ssize_t n = ::recv(s->socket_, out, size, MSG_DONTWAIT);
            if (n > 0) {
                *done = static_cast<size_t>(n);
                return Pulled::Some;
            }
            if (n == 0) {
                s->socketStop_ = 0;
                return Pulled::Stopped;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return Pulled::None;
            }
            s->socketStop_ = errno;
            return Pulled::Stopped;
        }
    }

    // Moves up to `size` fed bytes into `out`.
    static void take(TlsSession* s, char* out, size_t size, size_t* done) {
        *done = 0;
        while (size > 0 && !s->input_.empty()) {
            Bytes& front = s->input_.front();
            size_t n = std::min(size, front.size() - s->inputHead_);
            std::memcpy(out, front.data() + s->inputHead_, n);
            out += n;
            size -= n;
            *done += n;
            s->inputHead_ += n;
            s->inputPending_ -= n;
            if (s->inputHead_ == front.size()) {
                BufferPool::shared().give(std::move(front));
                s->input_.pop_front();
                s->inputHead_ = 0;
            }
        }
    }

    static int write(BIO* bio, const char* data, size_t size, size_t* done) {
        BIO_clear_retry_flags(bio);
        Bytes& out = session(bio)->output_;
        const size_t at = out.size();
        out.resize(at + size);
        std::memcpy(out.data() + at, data, size);
        *done = size;
        return 1;
    }

    static long ctrl(BIO* bio, int command, long, void*) {
        switch (command) {
            case BIO_CTRL_FLUSH:
                return 1;
            case BIO_CTRL_PENDING:
                return static_cast<long>(session(bio)->inputPending_);
            case BIO_CTRL_WPENDING:
                return static_cast<long>(session(bio)->output_.size());
            default:
                return 0;
        }
    }

    static int create(BIO* bio) {
        BIO_set_init(bio, 1);
        return 1;
    }

    static const BIO_METHOD* method() {
        static BIO_METHOD* m = [] {
            BIO_METHOD* made =
                BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "plimo tls buffers");
            if (made != nullptr) {
                BIO_meth_set_read_ex(made, read);
                BIO_meth_set_write_ex(made, write);
                BIO_meth_set_ctrl(made, ctrl);
                BIO_meth_set_create(made, create);
            }
            return made;
        }();
        return m;
    }
};

TlsSession::TlsSession(SSL_CTX* context, bool client) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    if (context == nullptr) {
        return;  // plaintext, for feeding frames to a connection
    }
#endif
    ssl_ = SSL_new(context);
    const BIO_METHOD* method = TlsSessionBio::method();
    BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
    if (ssl_ == nullptr || bio == nullptr) {
        BIO_free(bio);
        SSL_free(ssl_);
        throw std::bad_alloc();
    }
    BIO_set_data(bio, this);
    SSL_set_bio(ssl_, bio, bio);
    SSL_set_read_ahead(ssl_, 1);
    SSL_set_default_read_buffer_len(ssl_, kReadAhead);
    if (client) {
        SSL_set_connect_state(ssl_);
    } else {
        SSL_set_accept_state(ssl_);
    }
}

TlsSession::~TlsSession() {
    SSL_free(ssl_);
}

TlsSession::Status TlsSession::fail() {
    unsigned long code = ERR_get_error();
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        lastError_ = text;
    } else if (lastError_.empty()) {
        lastError_ = "TLS failure";
    }
    ERR_clear_error();
    return Status::Failed;
}

TlsSession::Status TlsSession::handshake() {
    if (ssl_ == nullptr) {
        return Status::Ok;
    }
    ERR_clear_error();
    int r = SSL_do_handshake(ssl_);
    if (r == 1) {
        return Status::Ok;
    }
    switch (SSL_get_error(ssl_, r)) {
        case SSL_ERROR_WANT_READ:
            return Status::WantRead;
        case SSL_ERROR_ZERO_RETURN:
            return Status::Closed;
        default:
            return fail();
    }
}

bool TlsSession::feed(const uint8_t* data, size_t size) {
    if (size > 0) {
        Bytes copy = BufferPool::shared().take(size);
        std::memcpy(copy.data(), data, size);
        feed(std::move(copy));
    }
    return true;
}

void TlsSession::feed(Bytes&& data) {
    if (data.empty()) {
        return;
    }
    inputPending_ += data.size();
    input_.push_back(std::move(data));
}

size_t TlsSession::read(uint8_t* out, size_t size, Status& status) {
    if (ssl_ == nullptr) {
        size_t got = 0;
        switch (TlsSessionBio::pull(this, reinterpret_cast<char*>(out), size, &got)) {
            case TlsSessionBio::Pulled::Some:
                status = Status::Ok;
                break;
            case TlsSessionBio::Pulled::None:
                status = Status::WantRead;
                break;
            case TlsSessionBio::Pulled::Stopped:
                status = Status::Failed;
                break;
        }
        return got;
    }
    ERR_clear_error();
    size_t got = 0;
    int r = SSL_read_ex(ssl_, out, size, &got);
    if (r == 1) {
        status = Status::Ok;
        return got;
    }
    switch (SSL_get_error(ssl_, r)) {
        case SSL_ERROR_WANT_READ:
            status = Status::WantRead;
            break;
        case SSL_ERROR_ZERO_RETURN:
            status = Status::Closed;
            break;
        default:
            status = fail();
            break;
    }
    return 0;
}

bool TlsSession::write(const uint8_t* data, size_t size) {
    if (ssl_ == nullptr) {
        output_.insert(output_.end(), data, data + size);
        return true;
    }
    while (size > 0) {
        ERR_clear_error();
        size_t done = 0;
        if (SSL_write_ex(ssl_, data, size, &done) != 1) {
            fail();
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

bool TlsSession::hasOutput() const {
    return !output_.empty();
}

bool TlsSession::takeOutput(Bytes& out) {
    out.clear();
    std::swap(out, output_);
    return true;
}

}  // namespace plimo::net
