// TLS sessions driven over memory: the handshake with certificates on both
// sides, records in both directions, and tampered bytes refused; sessions
// that read and write their sockets themselves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <system_error>
#include <thread>

#include "net/identity.h"
#include "net/tls_context.h"
#include "net/tls_session.h"
#include "net_test_support.h"

namespace plimo::net {
namespace {

struct Side {
    Side() {
        std::string error;
        if (!loadOrCreateIdentity(dir.str(), identity, error)) {
            throw std::runtime_error(error);
        }
        context = makeTlsContext(identity);
    }
    test::TempDir dir;
    Identity identity;
    std::unique_ptr<asio::ssl::context> context;
};

TlsSession::Status write(TlsSession& session, const std::string& data, size_t size) {
    return session.write(reinterpret_cast<const uint8_t*>(data.data()), size);
}

// Moves everything one session has produced to the other.
void pass(TlsSession& from, TlsSession& to) {
    Bytes bytes;
    ASSERT_TRUE(from.takeOutput(bytes));
    ASSERT_TRUE(to.feed(bytes.data(), bytes.size()));
}

class TlsSessionTest : public ::testing::Test {
protected:
    void handshake() {
        for (int round = 0; round < 10; ++round) {
            auto c = client.handshake();
            pass(client, server);
            auto s = server.handshake();
            pass(server, client);
            ASSERT_NE(c, TlsSession::Status::Failed) << client.lastError();
            ASSERT_NE(s, TlsSession::Status::Failed) << server.lastError();
            if (c == TlsSession::Status::Ok && s == TlsSession::Status::Ok) {
                return;
            }
        }
        FAIL() << "the handshake did not finish";
    }

    std::string readAll(TlsSession& session, size_t size, TlsSession::Status& status) {
        std::string out(size, '\0');
        size_t got = 0;
        while (got < size) {
            size_t n =
                session.read(reinterpret_cast<uint8_t*>(out.data()) + got, size - got, status);
            if (n == 0) {
                break;
            }
            got += n;
        }
        out.resize(got);
        return out;
    }

    Side a;
    Side b;
    TlsSession client{a.context->native_handle(), true};
    TlsSession server{b.context->native_handle(), false};
};

TEST_F(TlsSessionTest, BothSidesSeeTheOthersCertificateAndExchangeRecords) {
    handshake();
    X509* seen = SSL_get1_peer_certificate(server.native());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(peerIdOfCertificate(seen), a.identity.peerId);
    X509_free(seen);
    EXPECT_EQ(std::string(SSL_get_version(client.native())), "TLSv1.3");

    // Sizes around one record, several records, and one byte.
    for (size_t size : {size_t(1), size_t(16384), size_t(16385), size_t(1u << 20)}) {
        const std::string message = test::patternBytes(size, static_cast<uint32_t>(size));
        ASSERT_EQ(write(client, message, size), TlsSession::Status::Ok);
        ASSERT_TRUE(client.hasOutput());
        pass(client, server);
        EXPECT_FALSE(client.hasOutput());
        TlsSession::Status status = TlsSession::Status::Ok;
        EXPECT_EQ(readAll(server, size, status), message) << size;
        // Nothing more to read: the session asks for more bytes.
        uint8_t extra = 0;
        EXPECT_EQ(server.read(&extra, 1, status), 0u);
        EXPECT_EQ(status, TlsSession::Status::WantRead);
    }
    const std::string reply = "reply";
    ASSERT_EQ(write(server, reply, reply.size()), TlsSession::Status::Ok);
    pass(server, client);
    TlsSession::Status status = TlsSession::Status::Ok;
    EXPECT_EQ(readAll(client, reply.size(), status), reply);
}

TEST_F(TlsSessionTest, ATamperedByteFailsTheSession) {
    handshake();
    const std::string message = test::patternBytes(4096, 9);
    ASSERT_EQ(write(client, message, message.size()), TlsSession::Status::Ok);
    Bytes bytes;
    ASSERT_TRUE(client.takeOutput(bytes));
    bytes[bytes.size() / 2] ^= 0x01;
    ASSERT_TRUE(server.feed(bytes.data(), bytes.size()));
    TlsSession::Status status = TlsSession::Status::Ok;
    EXPECT_EQ(readAll(server, message.size(), status), "");
    EXPECT_EQ(status, TlsSession::Status::Failed);
    EXPECT_FALSE(server.lastError().empty());
}

TEST_F(TlsSessionTest, RecordsSplitAcrossFeedsArriveWhole) {
    handshake();
    const std::string message = test::patternBytes(100'000, 11);
    ASSERT_EQ(write(client, message, message.size()), TlsSession::Status::Ok);
    Bytes bytes;
    ASSERT_TRUE(client.takeOutput(bytes));
    std::string received;
    TlsSession::Status status = TlsSession::Status::Ok;
    // Odd-sized pieces, as a socket may hand them over.
    for (size_t at = 0; at < bytes.size(); at += 7001) {
        size_t n = std::min<size_t>(7001, bytes.size() - at);
        ASSERT_TRUE(server.feed(bytes.data() + at, n));
        received += readAll(server, message.size() - received.size(), status);
        ASSERT_NE(status, TlsSession::Status::Failed) << server.lastError();
    }
    EXPECT_EQ(received, message);
}

// Both ends of a TCP connection on 127.0.0.1.
struct SocketPair {
    SocketPair() {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            throw std::runtime_error("cannot listen");
        }
        peer = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(peer, reinterpret_cast<sockaddr*>(&at), length) != 0) {
            throw std::runtime_error("cannot connect");
        }
        mine = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~SocketPair() {
        ::close(mine);
        if (peer >= 0) {
            ::close(peer);
        }
    }
    int mine = -1;
    int peer = -1;
};

struct SocketEnd {
    const char* name;
    bool reset;  // the peer drops the connection instead of closing it
    int stop;    // what the session reports then
};

class TlsSessionSocketTest : public TlsSessionTest,
                             public ::testing::WithParamInterface<SocketEnd> {};

TEST_P(TlsSessionSocketTest, ReadsFedBytesThenTheSocketUntilItEnds) {
    handshake();
    SocketPair sockets;
    server.readFrom(sockets.mine);
    const std::string message = test::patternBytes(300'000, 5);
    ASSERT_EQ(write(client, message, message.size()), TlsSession::Status::Ok);
    Bytes bytes;
    ASSERT_TRUE(client.takeOutput(bytes));
    // The first bytes were already fed; the rest comes through the socket.
    const size_t fed = 1000;
    ASSERT_TRUE(server.feed(bytes.data(), fed));
    std::thread writer([&] {
        for (size_t at = fed; at < bytes.size();) {
            ssize_t n = ::send(sockets.peer, bytes.data() + at, bytes.size() - at, 0);
            if (n <= 0) {
                return;
            }
            at += static_cast<size_t>(n);
        }
    });
    std::string received;
    TlsSession::Status status = TlsSession::Status::Ok;
    while (received.size() < message.size()) {
        received += readAll(server, message.size() - received.size(), status);
        if (status == TlsSession::Status::WantRead) {
            pollfd readable{sockets.mine, POLLIN, 0};
            ::poll(&readable, 1, -1);
        } else if (status != TlsSession::Status::Ok) {
            break;
        }
    }
    writer.join();
    EXPECT_EQ(received, message) << server.lastError();
    // An open socket without bytes: the read does not wait.
    uint8_t extra = 0;
    EXPECT_EQ(server.read(&extra, 1, status), 0u);
    EXPECT_EQ(status, TlsSession::Status::WantRead);
    EXPECT_EQ(server.socketStop(), -1);

    if (GetParam().reset) {
        linger drop{1, 0};
        ::setsockopt(sockets.peer, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
    }
    ::close(sockets.peer);
    sockets.peer = -1;
    pollfd ended{sockets.mine, POLLIN, 0};
    ::poll(&ended, 1, -1);
    EXPECT_EQ(server.read(&extra, 1, status), 0u);
    EXPECT_EQ(status, TlsSession::Status::Failed);
    EXPECT_EQ(server.socketStop(), GetParam().stop);
}

INSTANTIATE_TEST_SUITE_P(Ends, TlsSessionSocketTest,
                         ::testing::Values(SocketEnd{"closed", false, 0},
                                           SocketEnd{"reset", true, ECONNRESET}),
                         [](const auto& info) { return std::string(info.param.name); });

// A session that writes its socket: a write the socket has no room for says
// WantWrite and, called again with the same data, goes on where the socket
// stopped. The peer gets every byte once, in order, through pieces of the
// sizes of frames: a whole record, less, and many records.
TEST_F(TlsSessionTest, WritesIntoAFullSocketGoOnWhenCalledAgain) {
    handshake();
    SocketPair sockets;
    const int small = 64 << 10;
    ::setsockopt(sockets.mine, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(sockets.peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    client.writeTo(sockets.mine);
    server.readFrom(sockets.peer);
    const std::string message = test::patternBytes(6u << 20, 7);
    const size_t pieces[] = {1u << 20, 16384, 100, 16385, 3u << 20};
    std::string received;
    auto drain = [&] {
        TlsSession::Status status = TlsSession::Status::Ok;
        received += readAll(server, message.size() - received.size(), status);
        ASSERT_NE(status, TlsSession::Status::Failed) << server.lastError();
    };
    int full = 0;
    for (size_t at = 0, i = 0; at < message.size(); ++i) {
        const size_t size = std::min(pieces[i % std::size(pieces)], message.size() - at);
        const auto* data = reinterpret_cast<const uint8_t*>(message.data()) + at;
        TlsSession::Status status;
        while ((status = client.write(data, size)) == TlsSession::Status::WantWrite) {
            ++full;
            ASSERT_NO_FATAL_FAILURE(drain());
        }
        ASSERT_EQ(status, TlsSession::Status::Ok) << client.lastError();
        at += size;
    }
    EXPECT_GT(full, 0) << "the socket never filled";
    EXPECT_FALSE(client.hasOutput());
    while (received.size() < message.size()) {
        pollfd readable{sockets.peer, POLLIN, 0};
        ASSERT_EQ(::poll(&readable, 1, 10'000), 1) << received.size();
        ASSERT_NO_FATAL_FAILURE(drain());
    }
    EXPECT_TRUE(received == message);
}

// Writing into a socket whose peer dropped the connection fails the write
// with the socket's error (and no signal that ends the process).
TEST_F(TlsSessionTest, WritingIntoADroppedConnectionFails) {
    handshake();
    SocketPair sockets;
    client.writeTo(sockets.mine);
    linger drop{1, 0};
    ::setsockopt(sockets.peer, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
    ::close(sockets.peer);
    sockets.peer = -1;
    const std::string message = test::patternBytes(1u << 20, 8);
    TlsSession::Status status = TlsSession::Status::Ok;
    for (int round = 0; round < 100 && status != TlsSession::Status::Failed; ++round) {
        status = write(client, message, message.size());
        if (status == TlsSession::Status::WantWrite) {
            pollfd writable{sockets.mine, POLLOUT, 0};
            ::poll(&writable, 1, 1000);
        }
    }
    EXPECT_EQ(status, TlsSession::Status::Failed);
    EXPECT_TRUE(client.lastError() == std::system_category().message(ECONNRESET) ||
                client.lastError() == std::system_category().message(EPIPE))
        << client.lastError();
}

}  // namespace
}  // namespace plimo::net
