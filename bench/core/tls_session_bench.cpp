// The core's TLS session alone: one thread writes 1 GiB in frames of 1 MiB
// into a loopback socket, another reads them as a connection does (a 4 byte
// length, then the body into a frame buffer). No files, no hashing: only what
// TLS and the sockets cost each side. Prints:
//   tls_session_cpu_per_gib: sender X CPU-s, receiver X CPU-s (least of N)
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "loopback.h"
#include "net/identity.h"
#include "net/tls_context.h"
#include "net/tls_session.h"

namespace fs = std::filesystem;
using plimo::net::TlsSession;

namespace {

constexpr size_t kFrame = 1u << 20;
constexpr size_t kLength = 4;
// Each round moves 1 GiB in 1 MiB frames, so 1024 frames go each way per round.
constexpr size_t kTotal = size_t(1) << 30;
// Only the smallest CPU time per side over these rounds is printed.
constexpr int kRounds = 5;

// This is the calling thread's own CPU time, so the sender and receiver threads are each measured
// without the other's work.
double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// This waits up to 10 s for the socket to be ready. A timeout (0) or an error (-1) throws, so a
// stalled peer ends the round instead of hanging it.
void waitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, 10'000) != 1) {
        throw std::runtime_error("the socket stayed quiet");
    }
}

// The handshake is driven until it returns Ok, sleeping on whichever socket readiness the session
// asks for. Any other status throws with the session's last error.
void handshake(TlsSession& session, int fd) {
    for (;;) {
        switch (session.handshake()) {
            case TlsSession::Status::Ok:
                return;
            case TlsSession::Status::WantRead:
                waitFor(fd, POLLIN);
                break;
            case TlsSession::Status::WantWrite:
                waitFor(fd, POLLOUT);
                break;
            default:
                throw std::runtime_error("handshake failed: " + session.lastError());
        }
    }
}

// Each write is 4 length bytes plus a 1 MiB body, all 0x5a. The loop counts only the body, so it
// makes 1024 writes of 1,048,580 bytes each. On WantWrite the same buffer is retried after
// POLLOUT.
double send(TlsSession& session, int fd) {
    const std::vector<uint8_t> frame(kLength + kFrame, 0x5a);
    const double before = threadCpuSeconds();
    for (size_t sent = 0; sent < kTotal; sent += kFrame) {
        TlsSession::Status status;
        while ((status = session.write(frame.data(), frame.size())) ==
               TlsSession::Status::WantWrite) {
            waitFor(fd, POLLOUT);
        }
        if (status != TlsSession::Status::Ok) {
            throw std::runtime_error("write failed: " + session.lastError());
        }
    }
    return threadCpuSeconds() - before;
}

// Reads exactly `size` bytes.
void readExactly(TlsSession& session, int fd, uint8_t* out, size_t size) {
    // Partial reads are added up until `size` is reached. A zero-byte read with WantRead waits for
    // POLLIN. A zero-byte read with any other status, such as the peer closing, throws.
    for (size_t got = 0; got < size;) {
        TlsSession::Status status = TlsSession::Status::Ok;
        const size_t n = session.read(out + got, size - got, status);
        got += n;
        if (n > 0) {
            continue;
        }
        if (status != TlsSession::Status::WantRead) {
            throw std::runtime_error("read failed: " + session.lastError());
        }
        waitFor(fd, POLLIN);
    }
}

double receive(TlsSession& session, int fd) {
    // Frames land in buffers that take turns, as frames held for writing do.
    std::vector<std::vector<uint8_t>> frames(8, std::vector<uint8_t>(kFrame));
    uint8_t length[kLength];
    const double before = threadCpuSeconds();
    // `n` counts frames, so frame k lands in frames[k % 8]. The length bytes are read into
    // `length` and never used.
    for (size_t got = 0, n = 0; got < kTotal; got += kFrame, ++n) {
        readExactly(session, fd, length, kLength);
        readExactly(session, fd, frames[n % frames.size()].data(), kFrame);
    }
    return threadCpuSeconds() - before;
}

struct Run {
    double sender = 0;
    double receiver = 0;
};

// Each round runs on a fresh loopback connection: the client session sends on this thread, and the
// server session receives on its own thread. Each session reads and writes the same descriptor.
Run once(SSL_CTX* clientContext, SSL_CTX* serverContext) {
    plimo::bench::Loopback loop;
    int client = loop.dial();
    int server = ::accept(loop.listener, nullptr, nullptr);
    TlsSession sending(clientContext, true);
    TlsSession receiving(serverContext, false);
    sending.readFrom(client);
    sending.writeTo(client);
    receiving.readFrom(server);
    receiving.writeTo(server);
    Run run;
    std::string failure;
    std::thread reader([&] {
        try {
            handshake(receiving, server);
            run.receiver = receive(receiving, server);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });
    try {
        // If the sender fails, its socket is shut down so that the reader's reads fail soon rather
        // than waiting out the 10 s poll.
        handshake(sending, client);
        run.sender = send(sending, client);
    } catch (const std::exception& e) {
        failure = e.what();
        ::shutdown(client, SHUT_RDWR);
    }
    // The reader is joined before the sockets are closed, since it still uses `server`.
    reader.join();
    ::close(client);
    ::close(server);
    // A failure from either side is rethrown only after the thread is joined and both sockets are
    // closed.
    if (!failure.empty()) {
        throw std::runtime_error(failure);
    }
    return run;
}

}  // namespace

int main() {
    try {
        std::string folder =
            (fs::temp_directory_path() / "plimo-tls-session-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        // Each side gets its own identity in folder 0 or 1 under the temporary folder, and from it
        // its own TLS context.
        plimo::net::Identity sides[2];
        std::string error;
        for (int i = 0; i < 2; ++i) {
            const fs::path dir = fs::path(folder) / std::to_string(i);
            fs::create_directories(dir);
            if (!plimo::net::loadOrCreateIdentity(dir.string(), sides[i], error)) {
                throw std::runtime_error(error);
            }
        }
        auto clientContext = plimo::net::makeTlsContext(sides[0]);
        auto serverContext = plimo::net::makeTlsContext(sides[1]);
        // Both minimums start at 1e9, so the first round's times always replace them.
        Run least{1e9, 1e9};
        for (int round = 0; round < kRounds; ++round) {
            const Run run = once(clientContext->native_handle(), serverContext->native_handle());
            least.sender = std::min(least.sender, run.sender);
            least.receiver = std::min(least.receiver, run.receiver);
        }
        fs::remove_all(folder);
        std::printf(
            "tls_session_cpu_per_gib: sender %.3f CPU-s, receiver %.3f CPU-s (least of %d)\n",
            least.sender, least.receiver, kRounds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tls_session_bench: %s\n", e.what());
        return 1;
    }
}
