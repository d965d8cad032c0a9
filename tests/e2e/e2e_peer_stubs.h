#pragma once

#include <QTextStream>

#include "shared/network/peer_discovery_session.h"

// Prints one line per event to stdout, for the test bed to read.
void printLine(const QString& line);
// Prefixes every later line with "+<ms since now> " (for looking at timings by hand).
void enableLineTimes();

// A fixed local peer (the test bed's stand-in for the core's answer).
class FixedLocalPeerInfoProvider : public LocalPeerInfoProvider {
public:
    explicit FixedLocalPeerInfoProvider(LocalPeerInfo info) : info_(std::move(info)) {}
    QCoro::Task<Fallible<LocalPeerInfo>> getLocalPeerInfo() override;

private:
    LocalPeerInfo info_;
};

// Prints every hand-off instead of asking a core.
class PrintingLanPeerConnector : public LanPeerConnector {
public:
    QCoro::Task<MaybeFailure> connect(LanPeerConnectionRequest request) override;
};
