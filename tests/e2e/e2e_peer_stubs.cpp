#include "e2e_peer_stubs.h"

#include <cstdio>

void printLine(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

QCoro::Task<Fallible<LocalPeerInfo>> FixedLocalPeerInfoProvider::getLocalPeerInfo() {
    co_return Fallible<LocalPeerInfo>(info_);
}

QCoro::Task<MaybeFailure> PrintingLanPeerConnector::connect(LanPeerConnectionRequest request) {
    printLine(QStringLiteral("CONNECT peer=") + request.peerId + QStringLiteral(" host=") +
              request.host + QStringLiteral(" ips=") + formatList(request.ips) +
              QStringLiteral(" port=") + QString::number(request.port));
    co_return std::nullopt;
}
