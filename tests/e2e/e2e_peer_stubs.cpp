#include "e2e_peer_stubs.h"

#include <QElapsedTimer>

#include <cstdio>

namespace {

QElapsedTimer& lineClock() {
    static QElapsedTimer timer;
    return timer;
}

}  // namespace

void enableLineTimes() {
    lineClock().start();
}

void printLine(const QString& line) {
    QByteArray bytes = line.toUtf8() + '\n';
    if (lineClock().isValid()) {
        bytes.prepend('+' + QByteArray::number(lineClock().elapsed()) + ' ');
    }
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
