#include "tls_stream.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "loopback.h"

namespace plimo::bench {

namespace {

// The suite both cores pick: the first of their list.
constexpr const char* kCipherSuite = "TLS_AES_128_GCM_SHA256";
constexpr size_t kBuffer = 1u << 20;
// Socket writes carry many records each, as the core's do. (Reads take one
// record at a time: OpenSSL 3.0's read-ahead moves its buffer around.)
constexpr int kSocketBuffer = 256 << 10;
// The size of the core's file writes: larger ones fault in more slowly on VMs
// that hand free memory back to their host.
constexpr size_t kWriteSize = 256u << 10;

struct CtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using Ctx = std::unique_ptr<SSL_CTX, CtxFree>;

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

Ctx makeContext(bool server) {
    Ctx ctx(SSL_CTX_new(server ? TLS_server_method() : TLS_client_method()));
    if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION) != 1 ||
        SSL_CTX_set_ciphersuites(ctx.get(), kCipherSuite) != 1) {
        throw std::runtime_error("cannot make a TLS context");
    }
    if (!server) {
        return ctx;
    }
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    bool ok = key != nullptr && cert != nullptr;
    if (ok) {
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        ok = X509_sign(cert, key, EVP_sha256()) > 0 &&
             SSL_CTX_use_certificate(ctx.get(), cert) == 1 &&
             SSL_CTX_use_PrivateKey(ctx.get(), key) == 1;
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) {
        throw std::runtime_error("cannot make a TLS certificate");
    }
    return ctx;
}

// Reads the file and writes it into the connection, the records of one
// buffer in few socket writes; returns the CPU it took.
double sendFile(SSL_CTX* ctx, int sock, const std::string& source) {
    const double cpuBefore = threadCpuSeconds();
    SSL* ssl = SSL_new(ctx);
    BIO* socketBio = BIO_new_socket(sock, BIO_NOCLOSE);
    BIO* buffered = BIO_new(BIO_f_buffer());
    BIO_set_write_buffer_size(buffered, kSocketBuffer);
    BIO_push(buffered, socketBio);
    BIO_up_ref(socketBio);  // read directly and written through `buffered`
    SSL_set_bio(ssl, socketBio, buffered);
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0 && SSL_connect(ssl) == 1;
    std::vector<char> buf(kBuffer);
    while (ok) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        size_t written = 0;
        ok = SSL_write_ex(ssl, buf.data(), static_cast<size_t>(n), &written) == 1 &&
             BIO_flush(buffered) == 1;
    }
    if (ok) {
        SSL_shutdown(ssl);
        BIO_flush(buffered);
    }
    SSL_free(ssl);
    if (in >= 0) {
        ::close(in);
    }
    ::shutdown(sock, SHUT_WR);
    if (!ok) {
        throw std::runtime_error("the TLS stream could not send " + source);
    }
    return threadCpuSeconds() - cpuBefore;
}

// Reads the connection until the peer closes it and writes what came into
// the file, kWriteSize at a time; returns the CPU it took.
double receiveFile(SSL_CTX* ctx, int sock, const std::string& target, bool& ok) {
    const double cpuBefore = threadCpuSeconds();
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, sock);
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = out >= 0 && SSL_accept(ssl) == 1;
    std::vector<char> buf(kWriteSize);
    size_t filled = 0;
    bool ended = false;
    while (ok && !ended) {
        size_t got = 0;
        if (SSL_read_ex(ssl, buf.data() + filled, buf.size() - filled, &got) == 1) {
            filled += got;
        } else {
            ended = SSL_get_error(ssl, 0) == SSL_ERROR_ZERO_RETURN;
            ok = ended;
        }
        if (filled == buf.size() || ended) {
            ok = ok && ::write(out, buf.data(), filled) == static_cast<ssize_t>(filled);
            filled = 0;
        }
    }
    SSL_free(ssl);
    if (out >= 0) {
        ::close(out);
    }
    return threadCpuSeconds() - cpuBefore;
}

}  // namespace

TlsStreamRun tlsStreamCopy(const std::string& source, const std::string& target) {
    Ctx server = makeContext(true);
    Ctx client = makeContext(false);
    Loopback loop;
    const auto start = std::chrono::steady_clock::now();
    double receiverCpu = 0;
    bool received = false;
    std::thread receiver([&] {
        int conn = ::accept4(loop.listener, nullptr, nullptr, SOCK_CLOEXEC);
        receiverCpu = receiveFile(server.get(), conn, target, received);
        ::close(conn);
    });
    int sock = loop.dial();
    double senderCpu = 0;
    try {
        senderCpu = sendFile(client.get(), sock, source);
    } catch (...) {
        ::close(sock);
        receiver.join();
        throw;
    }
    receiver.join();
    ::close(sock);
    if (!received) {
        throw std::runtime_error("the TLS stream could not write " + target);
    }
    TlsStreamRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = senderCpu + receiverCpu;
    run.senderCpuSeconds = senderCpu;
    run.receiverCpuSeconds = receiverCpu;
    return run;
}

}  // namespace plimo::bench
