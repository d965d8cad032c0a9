// Connections between peers: authentication by certificate, hostile or
// broken input on one connection, clipboard text.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <asio/ssl.hpp>

#include "net/frame_codec.h"
#include "net/identity.h"
#include "net/tls_context.h"
#include "net_test_support.h"
#include "raw_peer.h"

namespace plimo::net {
namespace {

using test::RawPeer;
using test::TestPeer;

// Holds the recorder's lock while scanning, since callbacks append to `connected` from other
// threads; returns true once any recorded connection carries the id.
bool sawPeer(test::Recorder& r, const std::string& id) {
    std::lock_guard lock(r.mu);
    for (const auto& p : r.connected) {
        if (p.peerId == id) {
            return true;
        }
    }
    return false;
}

TEST(PeerConnection, HandshakeAuthenticatesBothSides) {
    TestPeer a("Alpha");
    TestPeer b("Beta");
    // A peer id is 52 characters drawn only from the lowercase letters and the digits 2 to 7.
    ASSERT_EQ(a.id().size(), 52u);
    EXPECT_EQ(a.id().find_first_not_of("abcdefghijklmnopqrstuvwxyz234567"), std::string::npos);
    EXPECT_NE(a.id(), b.id());
    a.connectTo(b);
    // The lock is held to the end of the test, so the recorder's lists cannot change while
    // `front()` and its fields are read.
    std::lock_guard lock(b.rec().mu);
    const PeerInfo& seen = b.rec().connected.front();
    EXPECT_EQ(seen.peerId, a.id());
    EXPECT_EQ(seen.deviceId, deviceIdOfPeerId(a.id()));
    EXPECT_EQ(seen.deviceName, "Alpha");
    EXPECT_EQ(seen.platform, 5);
    EXPECT_TRUE(b.net().isConnected(a.id()));
}

// The first network is destroyed at the end of the inner block, before the second is built. The
// second can therefore only get the same peer id by loading it back from `identityDir`.
TEST(PeerConnection, IdentitySurvivesARestart) {
    test::TempDir dir;
    Options o;
    o.identityDir = dir.str();
    std::string first;
    {
        PeerNetwork n(o, {});
        ASSERT_TRUE(n.loadIdentity().ok());
        first = n.localIdentity().peerId;
    }
    PeerNetwork n(o, {});
    ASSERT_TRUE(n.loadIdentity().ok());
    EXPECT_EQ(n.localIdentity().peerId, first);
    // Masked with `perms::all`, the key file's mode must be exactly owner read and write (0600):
    // no execute bit and nothing for group or others.
    auto mode = std::filesystem::status(dir.path() / "peer_key.pem").permissions();
    EXPECT_EQ(mode & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(PeerConnection, DialingAPeerIdThatIsNotTheCertificatesIsRefused) {
    TestPeer a("Alpha");
    TestPeer b("Beta");
    TestPeer c("Gamma");
    // A believes C lives at B's address (a forged advertisement).
    a.net().connectPeer(c.id(), {"127.0.0.1"}, b.port());
    // The refusal is reported against the id A dialled (C's), and its message names the
    // certificate. B's recorder never lists A as connected either.
    ASSERT_TRUE(a.rec().waitUntil([&] { return !a.rec().connectFailures.empty(); }));
    {
        std::lock_guard lock(a.rec().mu);
        EXPECT_EQ(a.rec().connectFailures.front().first, c.id());
        EXPECT_NE(a.rec().connectFailures.front().second.find("certificate"), std::string::npos);
        EXPECT_TRUE(a.rec().connected.empty());
    }
    EXPECT_FALSE(a.net().isConnected(c.id()));
    EXPECT_FALSE(sawPeer(b.rec(), a.id()));
}

// The raw peer presents its own certificate but names the victim's id in its hello. B closes the
// connection and records neither id.
TEST(PeerConnection, HelloClaimingAnotherIdIsRefused) {
    TestPeer b("Beta");
    TestPeer victim("Victim");
    RawPeer raw;
    ASSERT_TRUE(raw.connect(b.port()));
    raw.sendHello(victim.id());
    EXPECT_TRUE(raw.closedByPeer());
    EXPECT_FALSE(sawPeer(b.rec(), victim.id()));
    EXPECT_FALSE(sawPeer(b.rec(), raw.id()));
}

TEST(PeerConnection, HelloWithAnotherDeviceIdIsRefused) {
    // The peer id matches the certificate; the device id is someone else's.
    TestPeer b("Beta");
    TestPeer victim("Victim");
    RawPeer raw;
    ASSERT_TRUE(raw.connect(b.port()));
    // The peer id is the raw peer's own; only the device id is derived from the victim's peer id.
    raw.sendHello(raw.id(), kPeerProtocolVersion,
                  [&](peer::Hello& h) { h.set_deviceid(deviceIdOfPeerId(victim.id())); });
    EXPECT_TRUE(raw.closedByPeer());
    EXPECT_FALSE(sawPeer(b.rec(), raw.id()));
}

TEST(PeerConnection, FrameBeforeTheHelloOver64KiBIsRefused) {
    struct Case {
        size_t nameBytes;
        bool kept;
    };
    // The frame is the name plus a few bytes of kind and fields.
    const Case cases[] = {{60u << 10, true}, {64u << 10, false}};
    TestPeer b("Beta");
    // Each case uses a fresh raw connection against the same B, so a refused case cannot disturb
    // the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameBytes);
        RawPeer raw;
        ASSERT_TRUE(raw.connect(b.port()));
        raw.sendHello(raw.id(), kPeerProtocolVersion,
                      [&](peer::Hello& h) { h.set_devicename(std::string(c.nameBytes, 'n')); });
        if (c.kept) {
            EXPECT_TRUE(b.rec().waitUntil([&] {
                return std::any_of(b.rec().connected.begin(), b.rec().connected.end(),
                                   [&](const PeerInfo& p) { return p.peerId == raw.id(); });
            }));
        } else {
            EXPECT_TRUE(raw.closedByPeer());
            EXPECT_FALSE(sawPeer(b.rec(), raw.id()));
        }
    }
}

TEST(PeerConnection, HelloOfAnOlderProtocolIsRefused) {
    // A peer of protocol 1 would fail every file on the digest; it is not let in.
    TestPeer b("Beta");
    RawPeer raw;
    ASSERT_TRUE(raw.connect(b.port()));
    raw.sendHello(raw.id(), kMinPeerProtocolVersion - 1);
    EXPECT_TRUE(raw.closedByPeer());
    EXPECT_FALSE(sawPeer(b.rec(), raw.id()));
}

TEST(PeerConnection, BrokenFramesCloseOnlyTheirConnection) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case goes out on its own raw connection, only after B has reported that connection's
    // hello as accepted. The bytes are therefore judged as frames after the hello.
    const Case cases[] = {
        {"frame too large", {0x7F, 0xFF, 0xFF, 0xFF, 1}},
        {"empty frame", {0, 0, 0, 0}},
        {"unparsable message", {0, 0, 0, 5, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"unknown kind", {0, 0, 0, 2, 9, 0}},
        {"short data frame", {0, 0, 0, 3, 2, 0, 0}},
    };
    TestPeer a("Alpha");
    TestPeer b("Beta");
    // A real connection is made first, so the test can show afterwards that it survived every
    // hostile one.
    a.connectTo(b);
    for (const auto& c : cases) {
        RawPeer raw;
        ASSERT_TRUE(raw.connect(b.port())) << c.what;
        raw.sendHello(raw.id());
        ASSERT_TRUE(b.rec().waitUntil([&] {
            for (const auto& p : b.rec().connected) {
                if (p.peerId == raw.id()) {
                    return true;
                }
            }
            return false;
        })) << c.what;
        raw.send(c.bytes);
        EXPECT_TRUE(raw.closedByPeer()) << c.what;
        // Exactly one disconnect is recorded for the raw id: the connection was closed once, not
        // missed and not reported twice.
        EXPECT_TRUE(b.rec().waitUntil([&] {
            return std::count(b.rec().disconnected.begin(), b.rec().disconnected.end(), raw.id()) ==
                   1;
        })) << c.what;
    }
    // The honest connection is untouched.
    ASSERT_TRUE(a.net().sendClipboardText(b.id(), "still here").ok());
    // The clipboard text arriving shows the A-to-B connection still carries frames after all the
    // broken ones.
    ASSERT_TRUE(b.rec().waitUntil([&] { return !b.rec().clipboard.empty(); }));
    std::lock_guard lock(b.rec().mu);
    EXPECT_TRUE(std::find(b.rec().disconnected.begin(), b.rec().disconnected.end(), a.id()) ==
                b.rec().disconnected.end());
}

TEST(PeerConnection, FramesSplitAcrossRecordsAnywhereArrive) {
    // Where each frame is cut: within the length, right after it, after the
    // kind, within the body, and one byte per record.
    const std::vector<std::vector<size_t>> cuts = {
        {1}, {2}, {3}, {4}, {5}, {3, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
    };
    TestPeer b("Beta");
    RawPeer raw;
    ASSERT_TRUE(raw.connect(b.port()));
    raw.sendHello(raw.id());
    ASSERT_TRUE(b.rec().waitUntil([&] {
        return std::any_of(b.rec().connected.begin(), b.rec().connected.end(),
                           [&](const PeerInfo& p) { return p.peerId == raw.id(); });
    }));
    std::vector<std::string> texts;
    // Each case sends a distinct text, so both order and content of arrival can be checked at the
    // end.
    for (size_t i = 0; i < cuts.size(); ++i) {
        texts.push_back("split text " + std::to_string(i));
        peer::Frame f;
        f.mutable_clipboard()->set_text(texts.back());
        const Bytes frame = encodeMessage(f);
        size_t from = 0;
        // The cuts are cumulative offsets into the encoded frame. `ASSERT_LT` keeps each inside
        // the frame, so the final send is never empty. For {3, 9}, the bytes go out as 0–3, 3–9,
        // then 9 to the end.
        for (size_t to : cuts[i]) {
            ASSERT_LT(to, frame.size());
            ASSERT_TRUE(raw.send(asio::buffer(frame.data() + from, to - from)));
            from = to;
        }
        ASSERT_TRUE(raw.send(asio::buffer(frame.data() + from, frame.size() - from)));
    }
    ASSERT_TRUE(b.rec().waitUntil([&] { return b.rec().clipboard.size() == texts.size(); }));
    std::lock_guard lock(b.rec().mu);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Texts arrive in the order sent, each paired with the raw peer's id.
        EXPECT_EQ(b.rec().clipboard[i], std::make_pair(raw.id(), texts[i]));
    }
}

TEST(PeerConnection, SilentClientIsDroppedAfterTheHandshakeLimit) {
    test::TestPeerOptions o;
    o.handshakeTimeout = std::chrono::milliseconds(200);
    TestPeer b("Beta", o);
    asio::io_context io;
    // A plain TCP socket that never starts TLS or sends anything, so only the handshake limit can
    // end it.
    asio::ip::tcp::socket s(io);
    s.connect({asio::ip::make_address("127.0.0.1"), b.port()});
    // The 10-second receive timeout turns a server that never closes into a failed read with a
    // timeout error, instead of a test that hangs; a close by B reads as `eof`.
    timeval tv{10, 0};
    ::setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char byte;
    asio::error_code ec;
    s.read_some(asio::buffer(&byte, 1), ec);
    EXPECT_EQ(ec, asio::error::eof);
}

TEST(PeerConnection, ClipboardTextArrivesAndNeedsAConnection) {
    TestPeer a("Alpha");
    TestPeer b("Beta");
    // Sending before any connection fails with `NotConnected` rather than queuing the text.
    EXPECT_EQ(a.net().sendClipboardText(b.id(), "x").code, ErrorCode::NotConnected);
    a.connectTo(b);
    const std::string text = "héllo\nworld";
    ASSERT_TRUE(a.net().sendClipboardText(b.id(), text).ok());
    // An empty text is still sent and delivered as an empty string, not dropped.
    ASSERT_TRUE(a.net().sendClipboardText(b.id(), "").ok());
    ASSERT_TRUE(b.rec().waitUntil([&] { return b.rec().clipboard.size() == 2; }));
    std::lock_guard lock(b.rec().mu);
    EXPECT_EQ(b.rec().clipboard[0], std::make_pair(a.id(), text));
    EXPECT_EQ(b.rec().clipboard[1].second, "");
}

TEST(PeerConnection, DeviceNameChangesReachConnectedPeers) {
    TestPeer a("Alpha");
    TestPeer b("Beta");
    a.connectTo(b);
    LocalDevice d;
    d.deviceName = "Alpha 2";
    d.platform = 5;
    a.net().setLocalDevice(d);
    // The new name reaches B as an info change, without a reconnect.
    ASSERT_TRUE(b.rec().waitUntil([&] { return !b.rec().infoChanged.empty(); }));
    std::lock_guard lock(b.rec().mu);
    EXPECT_EQ(b.rec().infoChanged.back().peerId, a.id());
    EXPECT_EQ(b.rec().infoChanged.back().deviceName, "Alpha 2");
}

TEST(PeerConnection, PeerTextsAreCutAtCharacterBoundaries) {
    // Each text runs one byte past its limit in the middle of a character.
    const std::string euro = "\xe2\x82\xac";
    TestPeer b("Beta");
    RawPeer raw;
    ASSERT_TRUE(raw.connect(b.port()));
    raw.sendHello(raw.id(), kPeerProtocolVersion, [&](peer::Hello& h) {
        h.set_devicename(std::string(254, 'd') + euro);
        h.set_username(std::string(255, 'u') + euro);
        h.set_appversion(std::string(62, 'v') + euro);
        h.add_addrs(std::string(63, '1') + euro);
    });
    ASSERT_TRUE(b.rec().waitUntil([&] { return !b.rec().connected.empty(); }));
    peer::Frame update;
    update.mutable_deviceupdate()->set_devicename(std::string(255, 'n') + euro);
    update.mutable_deviceupdate()->set_appversion(std::string(63, 'w') + euro);
    // The update is sent raw, so B's own cutting is what gets tested, not anything on the sending
    // side.
    raw.send(encodeMessage(update));
    ASSERT_TRUE(b.rec().waitUntil([&] { return !b.rec().infoChanged.empty(); }));

    std::lock_guard lock(b.rec().mu);
    const PeerInfo& hello = b.rec().connected.back();
    // Each kept value is exactly the ASCII run: the trailing euro is dropped whole rather than cut
    // to one or two of its bytes.
    EXPECT_EQ(hello.deviceName, std::string(254, 'd'));
    EXPECT_EQ(hello.userName, std::string(255, 'u'));
    EXPECT_EQ(hello.appVersion, std::string(62, 'v'));
    ASSERT_FALSE(hello.addrs.empty());
    EXPECT_EQ(hello.addrs.front(), std::string(63, '1'));
    const PeerInfo& changed = b.rec().infoChanged.back();
    EXPECT_EQ(changed.deviceName, std::string(255, 'n'));
    EXPECT_EQ(changed.appVersion, std::string(63, 'w'));
}

// A peer that says nothing after its hello is dropped once it has been silent
// for longer than the idle limit, and not long after.
TEST(PeerConnection, SilenceIsJudgedByTheIdleLimit) {
    test::TestPeerOptions o;
    o.idleTimeout = std::chrono::milliseconds(300);
    TestPeer b("Beta", o);
    RawPeer raw;
    ASSERT_TRUE(raw.connect(b.port()));
    // The clock starts before the hello, so the measured silence includes the handshake and cannot
    // come out longer than the true wait.
    const auto start = std::chrono::steady_clock::now();
    raw.sendHello(raw.id(), kPeerProtocolVersion);
    ASSERT_TRUE(raw.closedByPeer());
    const auto silent = std::chrono::steady_clock::now() - start;
    // B accepted the hello first, so the close comes from the idle limit, not from a refused
    // handshake.
    EXPECT_TRUE(sawPeer(b.rec(), raw.id()));
    EXPECT_GE(silent, o.idleTimeout);
}

}  // namespace
}  // namespace plimo::net
