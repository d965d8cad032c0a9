// What the core needs of its peer network. The shipped library wraps the
// real PeerNetwork; makeNetwork is defined once per library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/peer_network.h"

namespace plimo::runtime {

class Network {
public:
    virtual ~Network() = default;

    virtual net::Result loadIdentity() = 0;
    virtual net::LocalIdentity localIdentity() const = 0;
    virtual net::Result start(uint16_t port, net::PeerNetwork::Listening& out) = 0;
    virtual void stop() = 0;

    virtual void setLocalDevice(const net::LocalDevice& device) = 0;
    virtual void setDownloadDir(const std::string& dir) = 0;

    virtual void connectPeer(const std::string& peerId, const std::vector<std::string>& addrs,
                             uint16_t port) = 0;
    virtual bool isConnected(const std::string& peerId) const = 0;

    virtual net::Result sendOffer(uint64_t transferId, const std::string& peerId,
                                  std::shared_ptr<const net::Manifest> manifest) = 0;
    virtual net::Result sendClipboardText(const std::string& peerId, const std::string& text) = 0;
    virtual net::Result sendPreview(uint64_t transferId, uint64_t fileId,
                                    const std::string& image) = 0;
    virtual net::Result acceptOffer(uint64_t transferId) = 0;
    virtual net::Result rejectOffer(uint64_t transferId) = 0;
    virtual net::Result pause(uint64_t transferId) = 0;
    virtual net::Result resume(uint64_t transferId) = 0;
    virtual net::Result cancel(uint64_t transferId) = 0;
    // Networks that cannot take transfers up after a restart say so.
    virtual net::Result restoreTransfer(const std::string&, const net::RestoredState&) {
        return {net::ErrorCode::InvalidState, "this network does not take transfers up again"};
    }
};

std::unique_ptr<Network> makeNetwork(net::Options options, net::Observer observer);

// The real PeerNetwork (real_network.cpp), which the shipped library's
// makeNetwork gives as it is.
std::unique_ptr<Network> makeRealNetwork(net::Options options, net::Observer observer);

}  // namespace plimo::runtime
