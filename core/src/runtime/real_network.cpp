// The shipped network: the TLS peer network of core/src/net.
#include "runtime/network.h"

namespace plimo::runtime {

namespace {

// Adapts net::PeerNetwork to the abstract Network interface the runtime holds: RealNetwork owns
// one PeerNetwork by value and forwards each virtual call to the same-named method, passing the
// arguments through unchanged and returning its Result. The class sits in an anonymous namespace,
// so callers reach it only as a std::unique_ptr<Network> from makeRealNetwork, which the shipped
// makeNetwork returns directly. The network lives exactly as long as this adapter, so destroying
// the returned pointer destroys the PeerNetwork.
class RealNetwork final : public Network {
public:
    // Options and observer are moved straight into the wrapped PeerNetwork; the adapter keeps no
    // copy of either.
    RealNetwork(net::Options options, net::Observer observer)
        : network_(std::move(options), std::move(observer)) {}

    net::Result loadIdentity() override { return network_.loadIdentity(); }
    net::LocalIdentity localIdentity() const override { return network_.localIdentity(); }
    net::Result start(uint16_t port, net::PeerNetwork::Listening& out) override {
        return network_.start(port, out);
    }
    void stop() override { network_.stop(); }
    void setLocalDevice(const net::LocalDevice& device) override {
        network_.setLocalDevice(device);
    }
    void setDownloadDir(const std::string& dir) override { network_.setDownloadDir(dir); }
    void connectPeer(const std::string& peerId, const std::vector<std::string>& addrs,
                     uint16_t port) override {
        network_.connectPeer(peerId, addrs, port);
    }
    bool isConnected(const std::string& peerId) const override {
        return network_.isConnected(peerId);
    }
    net::Result sendOffer(uint64_t transferId, const std::string& peerId,
                          std::shared_ptr<const net::Manifest> manifest) override {
        // The manifest pointer is moved on rather than copied, so forwarding takes no extra
        // reference.
        return network_.sendOffer(transferId, peerId, std::move(manifest));
    }
    net::Result sendClipboardText(const std::string& peerId, const std::string& text) override {
        return network_.sendClipboardText(peerId, text);
    }
    net::Result sendPreview(uint64_t transferId, uint64_t fileId,
                            const std::string& image) override {
        return network_.sendPreview(transferId, fileId, image);
    }
    net::Result acceptOffer(uint64_t transferId) override {
        return network_.acceptOffer(transferId);
    }
    net::Result rejectOffer(uint64_t transferId) override {
        return network_.rejectOffer(transferId);
    }
    net::Result pause(uint64_t transferId) override { return network_.pause(transferId); }
    net::Result resume(uint64_t transferId) override { return network_.resume(transferId); }
    net::Result cancel(uint64_t transferId) override { return network_.cancel(transferId); }
    // Replaces the base version, which always refuses with InvalidState; with this network, saved
    // transfers can be handed over again after a restart.
    net::Result restoreTransfer(const std::string& saved,
                                const net::RestoredState& state) override {
        return network_.restoreTransfer(saved, state);
    }

private:
    // Held by value, not by pointer, so it can never be null and needs no separate ownership.
    net::PeerNetwork network_;
};

}  // namespace

// The only place a RealNetwork is made; the concrete type stays hidden behind Network.
std::unique_ptr<Network> makeRealNetwork(net::Options options, net::Observer observer) {
    return std::make_unique<RealNetwork>(std::move(options), std::move(observer));
}

}  // namespace plimo::runtime
