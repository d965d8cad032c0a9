#include "net/tls_session.h"

#include <openssl/err.h>

#include <climits>
#include <new>

namespace plimo::net {

TlsSession::TlsSession(SSL_CTX* context, bool client) {
    ssl_ = SSL_new(context);
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (ssl_ == nullptr || in == nullptr || out == nullptr) {
        BIO_free(in);
        BIO_free(out);
        SSL_free(ssl_);
        throw std::bad_alloc();
    }
    SSL_set_bio(ssl_, in, out);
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
    while (size > 0) {
        int chunk = static_cast<int>(std::min<size_t>(size, INT_MAX));
        int n = BIO_write(SSL_get_rbio(ssl_), data, chunk);
        if (n <= 0) {
            lastError_ = "cannot buffer received bytes";
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

size_t TlsSession::read(uint8_t* out, size_t size, Status& status) {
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
    return BIO_ctrl_pending(SSL_get_wbio(ssl_)) > 0;
}

bool TlsSession::takeOutput(Bytes& out) {
    BIO* bio = SSL_get_wbio(ssl_);
    out.resize(BIO_ctrl_pending(bio));
    size_t got = 0;
    if (!out.empty() && BIO_read_ex(bio, out.data(), out.size(), &got) != 1) {
        lastError_ = "cannot take encrypted bytes";
        return false;
    }
    out.resize(got);
    return true;
}

}  // namespace plimo::net
