/*
 * Connects discovery to the core. One adapter reads this device's peer id and listen port; the
 * other asks the core to connect to a peer found on the LAN. Both await the reply through the
 * CoreRequests caller they hold by reference, so that caller must outlive them.
 */
#include "shared/network/core_peer_adapters.h"

#include "common/logger/app_logger.h"

namespace {

// A core error without a message shows as the literal "null" in failure texts and log lines.
QString messageOrNull(const CoreError& error) {
    return error.message.value_or(QStringLiteral("null"));
}

}  // namespace

CoreLocalPeerInfoProvider::CoreLocalPeerInfoProvider(CoreRequests& caller) : caller_(caller) {}

QCoro::Task<DiscoveryResult<LocalPeerInfo>> CoreLocalPeerInfoProvider::getLocalPeerInfo() {
    auto call = caller_.getLocalPeerInfo();
    const CoreResult<core2app::Response_GetLocalPeerInfo> reply = co_await std::move(call);
    if (!reply) {
        co_return DiscoveryFailure::stateError(
            QStringLiteral("get local peer info failed: ") + messageOrNull(reply.error()),
            QStringLiteral("CoreLocalPeerInfoProvider.getLocalPeerInfo"));
    }
    // Whitespace is trimmed before the empty check, so an id made only of spaces is also a
    // failure.
    const QString peerId = QString::fromStdString(reply->peerid()).trimmed();
    if (peerId.isEmpty()) {
        co_return DiscoveryFailure::stateError(
            QStringLiteral("local peer id is empty"),
            QStringLiteral("CoreLocalPeerInfoProvider.getLocalPeerInfo"));
    }
    // A port beyond 16 bits is as unusable as none.
    const quint32 port = reply->listenport();
    // Example: 8080 passes through unchanged, while 70000 becomes 0.
    co_return LocalPeerInfo{peerId, port <= 65535 ? static_cast<int>(port) : 0};
}

CoreLanPeerConnector::CoreLanPeerConnector(CoreRequests& caller) : caller_(caller) {}

QCoro::Task<DiscoveryResult<>> CoreLanPeerConnector::connect(LanPeerConnectionRequest request) {
    core2app::Request_ConnectPeerByLan payload;
    payload.set_remotepeerid(request.peerId.toStdString());
    payload.set_port(static_cast<quint32>(request.port));
    for (const QString& ip : request.ips) {
        payload.add_iplist(ip.toStdString());
    }
    payload.set_host(request.host.toStdString());

    auto call = caller_.connectPeerByLan(std::move(payload));
    const CoreResult<core2app::EmptyResponse> result = co_await std::move(call);
    // Built from the request, so the same peer, host, addresses and port appear in both the
    // success and the failure line.
    const QString target = QStringLiteral("peer=") + request.peerId + QStringLiteral(", host=") +
                           request.host + QStringLiteral(", ips=") + formatList(request.ips) +
                           QStringLiteral(", port=") + QString::number(request.port);
    if (result) {
        logger().info(QStringLiteral("[Mdns] connect peer by lan success: ") + target);
    } else {
        logger().warn(QStringLiteral("[Mdns] connect peer by lan failed: ") + target +
                      QStringLiteral(", err=") + messageOrNull(result.error()));
    }
    // Success is returned in either case, so a failed core connect never reaches the caller as a
    // failure.
    co_return DiscoveryResult<>::success();
}
