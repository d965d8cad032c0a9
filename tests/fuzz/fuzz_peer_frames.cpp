// One peer's side of a connection, without TLS: the input is the byte stream
// the peer sends (length-prefixed frames, the hello first), fed to a fresh
// PeerNetwork. The network accepts every offer and offers the peer a file of
// its own, so messages of both directions and data frames reach their
// handlers and a receive sink. After each message frame the harness waits
// until the network has handled it, so a run does not depend on timing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <google/protobuf/stubs/logging.h>

#include "fuzz/fuzz_peer.h"
#include "net/frame_codec.h"
#include "net/manifest_builder.h"
#include "net/peer_network.h"
#include "net/peer_text.h"

namespace {

namespace fs = std::filesystem;
using namespace plimo;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::string root;
int listener = -1;
uint16_t listenerPort = 0;
net::Manifest offered;

// What the observer saw, guarded by `mutex`.
std::mutex mutex;
std::condition_variable changed;
std::string lastProbe;
bool peerGone = false;

void writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) {
            return;  // the network closed the connection; the rest goes nowhere
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Waits until the network has handled everything sent before `probe`, or the
// connection is gone.
void waitFor(const std::string& probe) {
    std::unique_lock lock(mutex);
    require(changed.wait_for(lock, std::chrono::seconds(30),
                             [&] { return lastProbe == probe || peerGone; }));
}

// What a peer sends reaches the observer as valid UTF-8 only: it goes into
// records and replies, which must stay parsable.
void requireText(const std::string& text) {
    require(net::isValidUtf8(text));
}

void requirePeer(const net::PeerInfo& peer) {
    require(peer.peerId == fuzz::kFuzzPeerId);
    for (const auto* text : {&peer.deviceId, &peer.deviceName, &peer.userName, &peer.appVersion}) {
        requireText(*text);
    }
    for (const auto& address : peer.addrs) {
        requireText(address);
    }
}

// Whatever the peer names, files and folders land inside the download folder.
void requireInside(const std::string& path, const std::string& folder) {
    const std::string normal = fs::path(path).lexically_normal().string();
    require(normal.rfind(folder + "/", 0) == 0 && normal.find("/../") == std::string::npos);
}

std::pair<int, int> connectedPair() {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(listenerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    require(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    // Each frame leaves at once, not when the last one is acknowledged.
    const int on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    require(server >= 0);
    return {client, server};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Parse failures are the point here; protobuf would log every one.
    google::protobuf::SetLogHandler(nullptr);
    char pattern[] = "/tmp/plimo-fuzz-peer-XXXXXX";
    require(::mkdtemp(pattern) != nullptr);
    root = pattern;
    fs::create_directories(root + "/outbox");
    {
        std::ofstream file(root + "/outbox/offered.bin", std::ios::binary);
        const std::string content(fuzz::kOfferedFileSize, 'x');
        file << content;
    }
    net::SendSource source;
    source.kind = net::ItemKind::File;
    source.path = root + "/outbox/offered.bin";
    require(net::buildManifest({source}, net::kPeerProtocolVersion, 0, offered).ok());

    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    require(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    require(::listen(listener, 16) == 0);
    socklen_t length = sizeof address;
    require(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    listenerPort = ntohs(address.sin_port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string downloads = root + "/downloads";
    fs::remove_all(downloads);
    fs::create_directories(downloads);
    {
        std::lock_guard lock(mutex);
        lastProbe.clear();
        peerGone = false;
    }

    net::Options options;
    options.identityDir = root + "/identity";
    options.downloadDir = downloads;
    options.device.deviceName = "Fuzz host";
    options.ioThreads = 1;
    options.fileThreads = 1;
    options.extraLanes = 0;
    auto network = std::make_shared<net::PeerNetwork*>(nullptr);
    net::Observer observer;
    // PLIMO_FUZZ_VERBOSE=1 shows what an input reaches.
    const bool verbose = std::getenv("PLIMO_FUZZ_VERBOSE") != nullptr;
    if (verbose) {
        observer.log = [](net::LogLevel, const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
        };
    }
    observer.stateChanged = [verbose](const net::StateChange& change) {
        requireText(change.detail);
        if (verbose) {
            std::fprintf(stderr, "transfer %llu: state %d %s\n",
                         static_cast<unsigned long long>(change.transferId),
                         static_cast<int>(change.state), change.detail.c_str());
        }
    };
    observer.directoryCreated = [downloads](uint64_t, const std::string& relativePath,
                                            const std::string& localPath) {
        requireText(relativePath);
        requireInside(localPath, downloads);
    };
    observer.fileCompleted = [downloads, verbose](uint64_t, net::Direction direction,
                                                  uint64_t fileId, const std::string& path,
                                                  const std::string&) {
        if (direction == net::Direction::Receive) {
            requireInside(path, downloads);
        }
        if (verbose) {
            std::fprintf(stderr, "file %llu done: %s\n", static_cast<unsigned long long>(fileId),
                         path.c_str());
        }
    };
    observer.peerConnected = [network](const net::PeerInfo& peer) {
        requirePeer(peer);
        (*network)->sendOffer(fuzz::kOfferedTransferId, peer.peerId, offered);
    };
    observer.peerInfoChanged = requirePeer;
    observer.incomingOffer = [network](const std::string&, uint64_t transferId,
                                       std::shared_ptr<const net::Manifest> offer, int64_t,
                                       std::function<void(bool)> answer) {
        const net::Manifest& manifest = *offer;
        for (const auto& item : manifest.items) {
            requireText(item.name);
        }
        for (const auto& directory : manifest.directories) {
            requireText(directory.relativePath);
        }
        for (const auto& file : manifest.files) {
            requireText(file.relativePath);
            requireText(file.mimeType);
        }
        answer(true);
        (*network)->acceptOffer(transferId);
    };
    observer.clipboardReceived = [](const std::string&, const std::string& text, int64_t) {
        requireText(text);
        std::lock_guard lock(mutex);
        lastProbe = text;
        changed.notify_all();
    };
    observer.peerDisconnected = [](const std::string&) {
        std::lock_guard lock(mutex);
        peerGone = true;
        changed.notify_all();
    };
    net::PeerNetwork peers(options, observer);
    *network = &peers;
    net::PeerNetwork::Listening listening;
    require(peers.start(0, listening, "127.0.0.1").ok());

    const auto [client, server] = connectedPair();
    peers.servePlain(server, fuzz::kFuzzPeerId);
    // Everything the network sends is read and dropped; the end of it means
    // the network closed the connection.
    std::thread reader([fd = client] {
        uint8_t buffer[65536];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        std::lock_guard lock(mutex);
        peerGone = true;
        changed.notify_all();
    });

    size_t at = 0;
    int probes = 0;
    while (size - at >= net::kLengthSize) {
        const uint32_t length = net::readLength(data + at);
        if (length > size - at - net::kLengthSize) {
            break;
        }
        const uint8_t* frame = data + at;
        // The hello and offers make the network call the observer, which
        // answers them (a connected peer gets an offer, an offer is
        // accepted): wait for that before the frames that depend on it.
        plimo::peer::Frame parsed;
        const bool message =
            at == 0 ||
            (net::parseMessage(frame + net::kLengthSize, length, parsed) && parsed.has_offer());
        writeAll(client, frame, net::kLengthSize + length);
        at += net::kLengthSize + length;
        if (message) {
            plimo::peer::Frame probe;
            const std::string text = fuzz::kProbePrefix + std::to_string(++probes);
            probe.mutable_clipboard()->set_text(text);
            const net::Bytes bytes = net::encodeMessage(probe);
            writeAll(client, bytes.data(), bytes.size());
            waitFor(text);
        }
    }
    writeAll(client, data + at, size - at);
    ::shutdown(client, SHUT_WR);
    reader.join();
    ::close(client);
    // Nothing was written beside the download folder.
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        require(name == "downloads" || name == "outbox" || name == "identity");
    }
    return 0;
}
