#pragma once

#include <QTextStream>

#include "shared/network/peer_discovery_session.h"

// Prints one line per event to stdout, for the test bed to read.
void printLine(const QString& line);
// Also writes every later line to `path`, prefixed with the wall-clock time in
// milliseconds (three decimals) and a blank: the test bed compares the lines
// of both hosts on that shared clock.
bool openTimeline(const QString& path);
// Writes a line to the timeline only, stamped now or with `at` (from timelineNow).
void markTimeline(const QString& line, const QByteArray& at = {});
QByteArray timelineNow();

// A fixed local peer (the test bed's stand-in for the core's answer).
class FixedLocalPeerInfoProvider : public LocalPeerInfoProvider {
public:
    explicit FixedLocalPeerInfoProvider(LocalPeerInfo info) : info_(std::move(info)) {}
    QCoro::Task<DiscoveryResult<LocalPeerInfo>> getLocalPeerInfo() override;

private:
    LocalPeerInfo info_;
};

// Prints every hand-off instead of asking a core.
class PrintingLanPeerConnector : public LanPeerConnector {
public:
    QCoro::Task<DiscoveryResult<>> connect(LanPeerConnectionRequest request) override;
};
