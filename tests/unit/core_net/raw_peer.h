// A hand-driven peer with a valid identity of its own, for the peer network
// tests that say what a real PeerNetwork never says.
#pragma once

#include <sys/socket.h>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/frame_codec.h"
#include "net/identity.h"
#include "net/tls_context.h"
#include "net_test_support.h"

namespace plimo::net::test {

class RawPeer {
public:
    RawPeer() : ssl_(io_, *ctx()) {}
    // Another connection of the same peer (a lane, say).
    explicit RawPeer(const RawPeer& same) : ssl_(io_, *ctx(same.dir_.str())) {}

    // From `from` (another loopback address, for a different host) when given.
    // A receive buffer of `receiveBuffer` bytes when given: a peer that reads nothing soon
    // holds up the other side's writes.
    bool connect(uint16_t port, const std::string& from = {}, int receiveBuffer = 0) {
        asio::error_code ec;
        if (!from.empty() || receiveBuffer > 0) {
            ssl_.next_layer().open(asio::ip::tcp::v4(), ec);
        }
        if (receiveBuffer > 0) {
            ssl_.next_layer().set_option(asio::socket_base::receive_buffer_size(receiveBuffer), ec);
        }
        if (!from.empty()) {
            ssl_.next_layer().bind({asio::ip::make_address(from), 0}, ec);
        }
        if (ec) {
            return false;
        }
        ssl_.next_layer().connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        if (ec) {
            return false;
        }
        timeval tv{5, 0};
        ::setsockopt(ssl_.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ssl_.handshake(asio::ssl::stream_base::client, ec);
        return !ec;
    }

    void sendHello(const std::string& claimedId, uint32_t version = kPeerProtocolVersion,
                   const std::function<void(peer::Hello&)>& edit = {}) {
        peer::Frame f;
        f.mutable_hello()->set_protocolversion(version);
        f.mutable_hello()->set_peerid(claimedId);
        f.mutable_hello()->set_deviceid(deviceIdOfPeerId(claimedId));
        f.mutable_hello()->set_devicename("raw");
        if (edit) {
            edit(*f.mutable_hello());
        }
        send(encodeMessage(f));
    }

    // False once the other side closed.
    template <typename Buffer>
    bool send(const Buffer& bytes) {
        asio::error_code ec;
        asio::write(ssl_, asio::buffer(bytes), ec);
        return !ec;
    }

    void sendFrame(const peer::Frame& frame) { send(encodeMessage(frame)); }

    // The body of the next frame (its kind first); nullopt when none comes
    // within the receive timeout or the other side closed.
    std::optional<std::vector<uint8_t>> readFrame() {
        uint8_t length[kLengthSize];
        asio::error_code ec;
        asio::read(ssl_, asio::buffer(length), ec);
        if (ec) {
            return std::nullopt;
        }
        std::vector<uint8_t> body(readLength(length));
        asio::read(ssl_, asio::buffer(body), ec);
        if (ec || body.empty()) {
            return std::nullopt;
        }
        return body;
    }

    // True when the other side closes within the receive timeout.
    bool closedByPeer() {
        std::vector<uint8_t> buf(64 * 1024);
        for (;;) {
            asio::error_code ec;
            ssl_.read_some(asio::buffer(buf), ec);
            if (ec) {
                return ec != asio::error::would_block && ec != asio::error::try_again &&
                       ec != asio::error::timed_out;
            }
        }
    }

    const std::string& id() const { return identity_.peerId; }
    uint16_t localPort() const {
        asio::error_code ec;
        return ssl_.next_layer().local_endpoint(ec).port();
    }

private:
    // The identity kept in `dir` (made there first when there is none).
    asio::ssl::context* ctx(const std::string& dir = {}) {
        std::string error;
        if (!loadOrCreateIdentity(dir.empty() ? dir_.str() : dir, identity_, error)) {
            throw std::runtime_error(error);
        }
        ctx_ = makeTlsContext(identity_);
        return ctx_.get();
    }

    TempDir dir_;
    Identity identity_;
    std::unique_ptr<asio::ssl::context> ctx_;
    asio::io_context io_;
    asio::ssl::stream<asio::ip::tcp::socket> ssl_;
};

}  // namespace plimo::net::test
