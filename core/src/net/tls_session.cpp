#include "net/tls_session.h"

#include <openssl/err.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/sockets.h"

namespace plimo::net {

namespace {
// One socket read brings up to this many bytes (many records) into the
// session's receive buffer, which stays in the cache; TLS takes its records
// from there one at a time.
constexpr size_t kReceiveBuffer = 128u << 10;
// The most plaintext one record carries.
constexpr size_t kRecordPlaintext = 16u << 10;
// Records gathered for one socket write: a frame's worth, so a frame goes
// out in few writes and the peer is woken for it a few times, not once per
// TCP segment.
constexpr size_t kGatherBytes = 1u << 20;
}  // namespace

// The BIO under the session: reads take fed buffers, then the socket; writes
// go to the socket, or to the output buffer while there is none.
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

    // Up to `size` bytes: those read from the socket before, then fed ones,
    // else what the socket has now.
    static Pulled pull(TlsSession* s, char* out, size_t size, size_t* done) {
        *done = 0;
        if (s->receivedHead_ == s->received_.size() && s->inputPending_ == 0) {
            // A read as large as the buffer goes straight to `out`.
            const bool direct = size >= kReceiveBuffer;
            const Pulled got = receive(s, direct ? out : nullptr, size, done);
            if (got != Pulled::Some || direct) {
                return got;
            }
        }
        if (s->receivedHead_ < s->received_.size()) {
            const size_t n = std::min(size, s->received_.size() - s->receivedHead_);
            std::memcpy(out, s->received_.data() + s->receivedHead_, n);
            s->receivedHead_ += n;
            *done = n;
            return Pulled::Some;
        }
        take(s, out, size, done);
        return Pulled::Some;
    }

    // Reads what the socket has now: up to `size` bytes into `out`, or as
    // many as the receive buffer holds into it when `out` is null.
    static Pulled receive(TlsSession* s, char* out, size_t size, size_t* done) {
        if (s->socket_ < 0 || s->socketStop_ >= 0) {
            return s->socketStop_ >= 0 ? Pulled::Stopped : Pulled::None;
        }
        const bool buffered = out == nullptr;
        if (buffered) {
            s->received_.resize(kReceiveBuffer);
            s->receivedHead_ = 0;
            out = reinterpret_cast<char*>(s->received_.data());
            size = kReceiveBuffer;
        }
        for (;;) {
            const ssize_t n = ::recv(s->socket_, out, size, MSG_DONTWAIT);
            if (n > 0) {
                if (buffered) {
                    s->received_.resize(static_cast<size_t>(n));
                } else {
                    *done = static_cast<size_t>(n);
                }
                return Pulled::Some;
            }
            if (buffered) {
                s->received_.clear();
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

    // A record goes into the socket from the buffer it was encrypted into.
    static int write(BIO* bio, const char* data, size_t size, size_t* done) {
        BIO_clear_retry_flags(bio);
        switch (push(session(bio), data, size, done)) {
            case Pulled::Some:
                return 1;
            case Pulled::None:
                BIO_set_retry_write(bio);
                return 0;
            case Pulled::Stopped:
                return 0;
        }
        return 0;
    }

    // Sends what the socket takes of `size` bytes now (or appends all of
    // them to the output buffer when there is no socket).
    static Pulled push(TlsSession* s, const char* data, size_t size, size_t* done) {
        *done = 0;
        if (s->writeSocket_ < 0) {
            Bytes& out = s->output_;
            const size_t at = out.size();
            out.resize(at + size);
            std::memcpy(out.data() + at, data, size);
            *done = size;
            return Pulled::Some;
        }
        if (s->writeStop_ >= 0) {
            return Pulled::Stopped;
        }
        // Records of one write but its last gather up to kGatherBytes and go
        // to the socket together. The buffer comes from the pool and goes
        // back once the write is done.
        const size_t pending = s->gather_.size() - s->gatherSent_;
        const bool more = s->recordsToFollow_ > 0;
        if (more && pending + size <= kGatherBytes) {
            Bytes& gather = s->gather_;
            if (gather.capacity() < kGatherBytes) {
                Bytes room = BufferPool::shared().take(kGatherBytes);
                room.clear();
                room.insert(room.end(),
                            gather.begin() + static_cast<std::ptrdiff_t>(s->gatherSent_),
                            gather.end());
                s->gatherSent_ = 0;
                gather = std::move(room);
            }
            if (gather.size() + size > gather.capacity() && s->gatherSent_ > 0) {
                // What a partial send left goes to the front to make room.
                std::memmove(gather.data(), gather.data() + s->gatherSent_, pending);
                gather.resize(pending);
                s->gatherSent_ = 0;
            }
            const size_t at = gather.size();
            gather.resize(at + size);
            std::memcpy(gather.data() + at, data, size);
            *done = size;
            --s->recordsToFollow_;
            return Pulled::Some;
        }
        for (;;) {
            const size_t gathered = s->gather_.size() - s->gatherSent_;
            iovec parts[2] = {{s->gather_.data() + s->gatherSent_, gathered},
                              {const_cast<char*>(data), size}};
            const int first = gathered > 0 ? 0 : 1;
            const ssize_t n = platform::sendNow(s->writeSocket_, parts + first, 2 - first, more);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                s->writeStop_ = errno;
                return Pulled::Stopped;
            }
            if (n <= 0) {
                return Pulled::None;
            }
            const size_t sent = static_cast<size_t>(n);
            if (sent < gathered) {
                s->gatherSent_ += sent;
                continue;
            }
            s->gather_.clear();
            s->gatherSent_ = 0;
            if (sent == gathered) {
                continue;
            }
            *done = sent - gathered;
            if (more && *done == size) {
                --s->recordsToFollow_;
            }
            return Pulled::Some;
        }
    }

    static long ctrl(BIO* bio, int command, long, void*) {
        switch (command) {
            case BIO_CTRL_FLUSH:
                return 1;
            case BIO_CTRL_PENDING: {
                const TlsSession* s = session(bio);
                return static_cast<long>(s->inputPending_ + s->received_.size() - s->receivedHead_);
            }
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
    // A write the socket did not take is repeated whole, from the same data.
    SSL_clear_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE);
    // TLS asks for each record's header and then its body, which the BIO
    // serves from its receive buffer. (TLS's own read-ahead moves all it
    // holds to the front of its buffer before each record.)
    SSL_set_read_ahead(ssl_, 0);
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
    if (writeStop_ >= 0) {
        lastError_ = std::system_category().message(writeStop_);
    } else if (code != 0) {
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
    return r == 1 ? Status::Ok : outcome(r);
}

TlsSession::Status TlsSession::outcome(int result) {
    switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ:
            return Status::WantRead;
        case SSL_ERROR_WANT_WRITE:
            return Status::WantWrite;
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
    if (ended_ != Status::Ok) {
        status = ended_;
        return 0;
    }
    // One call takes the records that are there, up to `size`: the error
    // queue is cleared once for all of them.
    ERR_clear_error();
    size_t got = 0;
    while (got < size) {
        size_t n = 0;
        const int r = SSL_read_ex(ssl_, out + got, size - got, &n);
        if (r == 1) {
            got += n;
            continue;
        }
        const Status why = outcome(r);
        if (got == 0) {
            status = why;
            return 0;
        }
        // The bytes before an end or a failure go first; the next call tells it.
        if (why == Status::Closed || why == Status::Failed) {
            ended_ = why;
        }
        break;
    }
    status = Status::Ok;
    return got;
}

TlsSession::Status TlsSession::write(const uint8_t* data, size_t size) {
    if (ssl_ == nullptr) {
        while (plainSent_ < size) {
            size_t done = 0;
            switch (TlsSessionBio::push(this, reinterpret_cast<const char*>(data) + plainSent_,
                                        size - plainSent_, &done)) {
                case TlsSessionBio::Pulled::Some:
                    plainSent_ += done;
                    break;
                case TlsSessionBio::Pulled::None:
                    return Status::WantWrite;
                case TlsSessionBio::Pulled::Stopped:
                    plainSent_ = 0;
                    return fail();
            }
        }
        plainSent_ = 0;
        return Status::Ok;
    }
    // Each record is encrypted into TLS's buffer and sent from there; after
    // WantWrite the same call goes on from the record the socket did not take.
    // (A record carries at most kRecordPlaintext: the count is never too high.)
    if (!writeUnderWay_ && writeSocket_ >= 0) {
        recordsToFollow_ = size > 0 ? (size - 1) / kRecordPlaintext : 0;
    }
    writeUnderWay_ = true;
    while (size > 0) {
        ERR_clear_error();
        size_t done = 0;
        int r = SSL_write_ex(ssl_, data, size, &done);
        if (r != 1) {
            const Status status = outcome(r);
            if (status != Status::WantWrite) {
                writeUnderWay_ = false;
                recordsToFollow_ = 0;
            }
            return status;
        }
        data += done;
        size -= done;
    }
    writeUnderWay_ = false;
    recordsToFollow_ = 0;
    // The gather buffer, once all it held went, goes back to the pool.
    if (gather_.capacity() > 0 && gatherSent_ == gather_.size()) {
        gather_.clear();
        gatherSent_ = 0;
        BufferPool::shared().give(std::move(gather_));
        gather_ = Bytes();
    }
    return Status::Ok;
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
