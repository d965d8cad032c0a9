// TLS sessions driven over memory: the handshake with certificates on both
// sides, records in both directions, and tampered bytes refused; sessions
// that read and write their sockets themselves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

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
    // `receiveBuffer`: room for that many bytes queued on each end (0: the
    // system's default).
    explicit SocketPair(int receiveBuffer = 0) {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        peer = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) {
            for (int fd : {listener, peer}) {
                ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
            }
        }
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&at), length) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            throw std::runtime_error("cannot listen");
        }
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

// Where each record of `bytes` ends: the TLS header's length says.
std::vector<size_t> recordEnds(const Bytes& bytes) {
    std::vector<size_t> ends;
    for (size_t at = 0; at + 5 <= bytes.size();) {
        at += 5 + (size_t(bytes[at + 3]) << 8 | bytes[at + 4]);
        ends.push_back(at);
    }
    return ends;
}

// Plaintext bytes carried by the records that end within the first `prefix`
// bytes (application records: a type byte and a 16 byte tag besides).
size_t plaintextWithin(const Bytes& bytes, size_t prefix) {
    size_t plain = 0;
    size_t start = 0;
    for (size_t end : recordEnds(bytes)) {
        if (end > prefix) {
            break;
        }
        plain += end - start - 5 - 17;
        start = end;
    }
    return plain;
}

// Sends `size` bytes and waits until all of them can be read on the other
// end, so that the reader's next socket read sees exactly them.
void sendPiece(const SocketPair& sockets, const uint8_t* data, size_t size) {
    for (size_t at = 0; at < size;) {
        const ssize_t n = ::send(sockets.peer, data + at, size - at, 0);
        ASSERT_GT(n, 0) << std::strerror(errno);
        at += static_cast<size_t>(n);
    }
    for (int round = 0; round < 10'000; ++round) {
        int queued = 0;
        ASSERT_EQ(::ioctl(sockets.mine, FIONREAD, &queued), 0);
        if (static_cast<size_t>(queued) >= size) {
            return;
        }
        pollfd readable{sockets.mine, POLLIN, 0};
        ::poll(&readable, 1, 1);
    }
    FAIL() << "the piece did not arrive";
}

// Reads until `received` holds `expected` bytes; fails when the session says
// WantRead and the socket stays quiet (bytes held back).
void readUpTo(TlsSession& session, int fd, std::string& received, size_t expected) {
    std::string more(expected, '\0');
    for (int idle = 0; received.size() < expected;) {
        TlsSession::Status status = TlsSession::Status::Ok;
        const size_t n = session.read(reinterpret_cast<uint8_t*>(more.data()),
                                      expected - received.size(), status);
        received.append(more.data(), n);
        if (n > 0) {
            idle = 0;
            continue;
        }
        ASSERT_EQ(status, TlsSession::Status::WantRead) << session.lastError();
        pollfd readable{fd, POLLIN, 0};
        ASSERT_TRUE(::poll(&readable, 1, 5'000) == 1 && ++idle < 1000)
            << "the session holds back bytes: " << received.size() << " of " << expected;
    }
}

// Ciphertext enters the reading session in pieces: some fed, the rest through
// the socket cut at the given places. After each piece it gives exactly the
// plaintext of the records complete so far: none is held back while its
// bytes wait in the session, none is given before its last byte came.
struct Cuts {
    const char* name;
    size_t fed;                // bytes fed before the socket is used
    std::vector<size_t> cuts;  // where socket pieces end (then the rest)
};

class TlsSessionPiecesTest : public TlsSessionTest, public ::testing::WithParamInterface<Cuts> {};

// A record on the wire: 16384 bytes of plaintext, its type byte, the tag and
// the header.
constexpr size_t kWireRecord = 16384 + 1 + 16 + 5;

TEST_P(TlsSessionPiecesTest, GivesEachRecordOnceItsLastByteCame) {
    handshake();
    SocketPair sockets(1 << 20);
    server.readFrom(sockets.mine);
    const std::string message = test::patternBytes(300'000, 13);
    ASSERT_EQ(write(client, message, message.size()), TlsSession::Status::Ok);
    Bytes bytes;
    ASSERT_TRUE(client.takeOutput(bytes));
    ASSERT_EQ(recordEnds(bytes).back(), bytes.size());
    ASSERT_EQ(recordEnds(bytes).front(), kWireRecord);

    std::vector<size_t> cuts = GetParam().cuts;
    cuts.push_back(bytes.size());
    const size_t fed = GetParam().fed;
    if (fed > 0) {
        ASSERT_TRUE(server.feed(bytes.data(), fed));
    }
    std::string received;
    TlsSession::Status status = TlsSession::Status::Ok;
    received += readAll(server, message.size(), status);
    EXPECT_EQ(received.size(), plaintextWithin(bytes, fed));
    size_t at = fed;
    for (size_t cut : cuts) {
        ASSERT_GT(cut, at);
        ASSERT_NO_FATAL_FAILURE(sendPiece(sockets, bytes.data() + at, cut - at));
        at = cut;
        const size_t complete = plaintextWithin(bytes, cut);
        ASSERT_NO_FATAL_FAILURE(readUpTo(server, sockets.mine, received, complete))
            << "after byte " << cut;
        // Nothing past the last complete record.
        received += readAll(server, message.size() - received.size(), status);
        EXPECT_EQ(received.size(), complete) << "after byte " << cut;
    }
    EXPECT_TRUE(received == message);
    uint8_t extra = 0;
    EXPECT_EQ(server.read(&extra, 1, status), 0u);
    EXPECT_EQ(status, TlsSession::Status::WantRead);
}

INSTANTIATE_TEST_SUITE_P(
    Splits, TlsSessionPiecesTest,
    ::testing::Values(Cuts{"header_split", 0, {2, 4}}, Cuts{"header_then_body", 0, {5}},
                      Cuts{"body_split_twice", 0, {3000, 9000}},
                      Cuts{"all_but_the_last_byte", 0, {kWireRecord - 1}},
                      Cuts{"a_record_and_the_next_header_part", 0, {kWireRecord + 3}},
                      // One piece larger than a socket read takes: a record straddles the
                      // end of what the first read brings.
                      Cuts{"many_records_and_a_part", 0, {9 * kWireRecord + 7000}},
                      Cuts{"fed_part_of_a_header", 3, {kWireRecord + 10}},
                      Cuts{"fed_a_record_and_a_part", kWireRecord + 100, {2 * kWireRecord + 1}},
                      Cuts{"fed_records_then_one_piece", 3 * kWireRecord, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// How the peer's stream of three records ends: the reader gets the plaintext
// of the whole ones before the end first, then the end.
struct StreamEnd {
    const char* name;
    size_t extra;      // bytes of the third record sent after the first two
    bool closeNotify;  // the peer ends TLS properly
    bool tamper;       // a byte of the third record is changed
    TlsSession::Status status;
    int socketStop;
};

class TlsSessionEndTest : public TlsSessionTest, public ::testing::WithParamInterface<StreamEnd> {};

TEST_P(TlsSessionEndTest, TheRecordsBeforeTheEndArriveFirst) {
    const StreamEnd& end = GetParam();
    handshake();
    SocketPair sockets(1 << 20);
    server.readFrom(sockets.mine);
    const std::string message = test::patternBytes(3 * 16384, 17);
    ASSERT_EQ(write(client, message, message.size()), TlsSession::Status::Ok);
    Bytes bytes;
    ASSERT_TRUE(client.takeOutput(bytes));
    ASSERT_EQ(bytes.size(), 3 * kWireRecord);
    size_t length = 2 * kWireRecord + end.extra;
    if (end.tamper) {
        bytes[2 * kWireRecord + 100] ^= 0x01;
    }
    if (end.closeNotify) {
        ASSERT_EQ(SSL_shutdown(client.native()), 0);
        Bytes notify;
        ASSERT_TRUE(client.takeOutput(notify));
        ASSERT_FALSE(notify.empty());
        bytes.resize(length);
        bytes.insert(bytes.end(), notify.begin(), notify.end());
        length = bytes.size();
    }
    // All in one piece, then the socket ends (but after a tampered record):
    // a single read holds the records and what ends the stream.
    ASSERT_NO_FATAL_FAILURE(sendPiece(sockets, bytes.data(), length));
    if (!end.tamper) {
        ::shutdown(sockets.peer, SHUT_WR);
    }
    // Reads ask for the whole message: the end comes in the same read as the
    // records before it.
    std::string received;
    std::string buffer(message.size() + 1, '\0');  // room left to ask for more
    TlsSession::Status status = TlsSession::Status::Ok;
    for (int round = 0; round < 100; ++round) {
        const size_t n = server.read(reinterpret_cast<uint8_t*>(buffer.data()),
                                     buffer.size() - received.size(), status);
        received.append(buffer.data(), n);
        if (n > 0) {
            continue;
        }
        if (status != TlsSession::Status::WantRead) {
            break;
        }
        pollfd readable{sockets.mine, POLLIN, 0};
        ::poll(&readable, 1, 100);
    }
    const size_t whole = end.extra == kWireRecord && !end.tamper ? 3 : 2;
    EXPECT_TRUE(received == message.substr(0, whole * 16384)) << received.size();
    EXPECT_EQ(status, end.status) << server.lastError();
    EXPECT_EQ(server.socketStop(), end.socketStop);
    if (end.status == TlsSession::Status::Failed) {
        EXPECT_FALSE(server.lastError().empty());
    }
    // Asked again, the session says the same.
    uint8_t extra = 0;
    EXPECT_EQ(server.read(&extra, 1, status), 0u);
    EXPECT_EQ(status, end.status);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TlsSessionEndTest,
    ::testing::Values(
        StreamEnd{"closed_mid_record", 9000, false, false, TlsSession::Status::Failed, 0},
        StreamEnd{"closed_mid_header", 3, false, false, TlsSession::Status::Failed, 0},
        StreamEnd{"closed_between_records", 0, false, false, TlsSession::Status::Failed, 0},
        StreamEnd{"close_notify", kWireRecord, true, false, TlsSession::Status::Closed, -1},
        StreamEnd{"tampered_record", kWireRecord, false, true, TlsSession::Status::Failed, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Both sessions on their sockets: the client updates its keys and asks the
// server to update its own, with records before and after the update in the
// same socket read; both directions go on under the new keys.
TEST_F(TlsSessionTest, KeyUpdatesInBothDirectionsOverSockets) {
    handshake();
    SocketPair sockets;
    client.readFrom(sockets.peer);
    client.writeTo(sockets.peer);
    server.readFrom(sockets.mine);
    server.writeTo(sockets.mine);
    auto readUntil = [&](TlsSession& session, int fd, size_t size) {
        std::string got;
        TlsSession::Status status = TlsSession::Status::Ok;
        while (got.size() < size) {
            got += readAll(session, size - got.size(), status);
            if (status != TlsSession::Status::Ok && status != TlsSession::Status::WantRead) {
                ADD_FAILURE() << session.lastError();
                break;
            }
            if (got.size() < size) {
                pollfd readable{fd, POLLIN, 0};
                if (::poll(&readable, 1, 10'000) != 1) {
                    ADD_FAILURE() << "nothing came";
                    break;
                }
            }
        }
        return got;
    };
    for (int round = 0; round < 3; ++round) {
        const std::string before = test::patternBytes(40'000, 20 + round);
        const std::string after = test::patternBytes(70'000, 30 + round);
        ASSERT_EQ(write(client, before, before.size()), TlsSession::Status::Ok);
        ASSERT_EQ(SSL_key_update(client.native(), SSL_KEY_UPDATE_REQUESTED), 1);
        ASSERT_EQ(write(client, after, after.size()), TlsSession::Status::Ok);
        EXPECT_TRUE(readUntil(server, sockets.mine, before.size() + after.size()) ==
                    before + after);

        const std::string reply = test::patternBytes(50'000, 40 + round);
        ASSERT_EQ(write(server, reply, reply.size()), TlsSession::Status::Ok);
        EXPECT_TRUE(readUntil(client, sockets.peer, reply.size()) == reply);
    }
}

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
