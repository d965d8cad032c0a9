/*
 * Checks the two adapters that turn core gateway calls into discovery results: one reads the local
 * peer id and listen port, and the other forwards a LAN connect request and logs the outcome. Each
 * test gives a FakeCoreRequests a chosen answer and hands it to the adapter. It then runs the
 * adapter's coroutine through launch. The fake answers without suspending, so every run must
 * already be finished when launch returns.
 */
#include <gtest/gtest.h>

#include "discovery_fakes.h"
#include "fake_ffi_caller.h"
#include "shared/network/core_peer_adapters.h"

#include <type_traits>

namespace {

// The adapters reach the core only through the caller they are handed.
static_assert(!std::is_default_constructible_v<CoreLocalPeerInfoProvider>);
static_assert(!std::is_default_constructible_v<CoreLanPeerConnector>);

// Builds a successful core reply. The tests compare only id and port, so the single address is
// fixed.
core2app::Response_GetLocalPeerInfo peerInfo(const char* id, quint32 port) {
    core2app::Response_GetLocalPeerInfo reply;
    reply.set_peerid(id);
    reply.set_listenport(port);
    reply.add_addrs("10.0.0.1");
    return reply;
}

// Each case pairs a core answer with the expected result. A port above 65535, such as 70000, reads
// as 0 rather than as its low 16 bits. An error without a message is reported with the text null.
// An id of only spaces fails once it is trimmed.
TEST(CoreLocalPeerInfoProvider, ReadsTrimmedIdAndPortOrFails) {
    struct Case {
        const char* what;
        CoreResult<core2app::Response_GetLocalPeerInfo> answer;
        DiscoveryResult<LocalPeerInfo> expected;
    };
    // Every failure is a state error whose source names the provider method, so the cases differ
    // only in the message.
    const auto failure = [](const char* message) {
        return DiscoveryFailure::stateError(
            QString::fromLatin1(message),
            QStringLiteral("CoreLocalPeerInfoProvider.getLocalPeerInfo"));
    };
    const std::vector<Case> cases = {
        {"answer", peerInfo(" abc ", 40100), LocalPeerInfo{QStringLiteral("abc"), 40100}},
        {"port beyond 16 bits", peerInfo("abc", 70000), LocalPeerInfo{QStringLiteral("abc"), 0}},
        {"error code", CoreError(CoreErrorCode::callFailure, QStringLiteral("down")),
         failure("get local peer info failed: down")},
        {"error without message", CoreError(CoreErrorCode::timeout),
         failure("get local peer info failed: null")},
        {"blank id", peerInfo("  ", 1), failure("local peer id is empty")},
    };
    for (const Case& c : cases) {
        FakeCoreRequests caller;
        caller.localPeerInfo = c.answer;
        CoreLocalPeerInfoProvider provider(caller);
        auto run = launch(provider.getLocalPeerInfo());
        ASSERT_TRUE(run.done()) << c.what;
        const DiscoveryResult<LocalPeerInfo>& got = run.value();
        // A success is checked field by field, and a failure by comparing the whole error.
        if (c.expected.ok()) {
            ASSERT_TRUE(got.ok()) << c.what;
            EXPECT_EQ(got->peerId, c.expected->peerId) << c.what;
            EXPECT_EQ(got->listenPort, c.expected->listenPort) << c.what;
        } else {
            ASSERT_TRUE(got.hasError()) << c.what;
            EXPECT_EQ(got.error(), c.expected.error()) << c.what;
        }
    }
}

// Runs once with a success from the core and once with a refusal. In both runs the adapter returns
// success and sends the same fields. Only the log line and its level differ.
TEST(CoreLanPeerConnector, SendsTheRequestAndLogsTheOutcome) {
    const LanPeerConnectionRequest request{QStringLiteral("p1"),
                                           QStringLiteral("h.local"),
                                           {QStringLiteral("10.0.0.2"), QStringLiteral("fe80::1")},
                                           4000};
    for (const bool ok : {true, false}) {
        FakeCoreRequests caller;
        if (!ok) {
            caller.connectAnswer = CoreError(CoreErrorCode::callFailure, QStringLiteral("refused"));
        }
        LogCapture logs{QStringLiteral("plimo.app")};
        CoreLanPeerConnector connector(caller);
        auto run = launch(connector.connect(request));
        ASSERT_TRUE(run.done());
        EXPECT_EQ(run.value(), DiscoveryResult<>::success());  // a core error is not passed on

        // Exactly one request reaches the core, with peer id, port, host and the ip list carried
        // over in order.
        ASSERT_EQ(caller.connectRequests.size(), 1u);
        const auto& sent = caller.connectRequests[0];
        EXPECT_EQ(sent.remotepeerid(), "p1");
        EXPECT_EQ(sent.port(), 4000u);
        ASSERT_EQ(sent.iplist_size(), 2);
        EXPECT_EQ(sent.iplist(0), "10.0.0.2");
        EXPECT_EQ(sent.iplist(1), "fe80::1");
        EXPECT_EQ(sent.host(), "h.local");
        if (ok) {
            EXPECT_TRUE(
                logs.has(LogLevel::info,
                         QStringLiteral("[Mdns] connect peer by lan success: peer=p1, "
                                        "host=h.local, ips=[10.0.0.2, fe80::1], port=4000")));
        } else {
            EXPECT_TRUE(logs.has(LogLevel::warning,
                                 QStringLiteral("[Mdns] connect peer by lan failed: peer=p1, "
                                                "host=h.local, ips=[10.0.0.2, fe80::1], port=4000, "
                                                "err=refused")));
        }
    }
}

}  // namespace
