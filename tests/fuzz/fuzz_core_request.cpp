// Hands the input to the core's request entry (FFIRequest) after a real
// InitCore, and checks that every reply the core posts parses and that a
// request that carries an id gets an answer under that id.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "core2app/entity/record.pb.h"
#include "core2app/ffi.pb.h"
#include "fuzz/fuzz_peer.h"
#include "net/identity.h"
#include "net/manifest_builder.h"
#include "plimo/core_api.h"
#include "runtime/core_context.h"
#include "store/migrations.h"
#include "transfer/network_reports.h"
#include "transfer/transfer_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace plimo;

constexpr int64_t kReplyPort = 11;
constexpr int64_t kEventPort = 12;

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz_core_request: %s\n", what);
        std::abort();
    }
}

// Each run's probe has an id of its own, unknown before the run: an input
// cannot answer under it (the core answers an input that does not parse at
// once, under the id it reads from it), and a late answer to an earlier
// probe cannot be taken for this one.
std::string nextProbeId() {
    static const std::string session = std::to_string(std::random_device{}());
    static uint64_t count = 0;
    return "fuzz-probe-" + session + "-" + std::to_string(++count);
}

std::mutex mutex;
std::condition_variable changed;
std::vector<std::string> replies;
std::string root;

std::string payloadOf(int64_t message) {
    const auto* block = reinterpret_cast<const unsigned char*>(static_cast<intptr_t>(message));
    const uint32_t length = uint32_t(block[0]) | (uint32_t(block[1]) << 8) |
                            (uint32_t(block[2]) << 16) | (uint32_t(block[3]) << 24);
    return std::string(reinterpret_cast<const char*>(block + 4), length);
}

bool post(void*, int64_t port, int64_t message) {
    std::string payload = payloadOf(message);
    FreePortMemory(reinterpret_cast<void*>(static_cast<intptr_t>(message)));
    if (port == kReplyPort) {
        std::lock_guard lock(mutex);
        replies.push_back(std::move(payload));
        changed.notify_all();
    }
    return true;
}

void submit(const std::string& bytes) {
    FFIRequest(reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<uint32_t>(bytes.size()));
}

bool inside(const std::string& path) {
    const std::string text = fs::path(path).lexically_normal().string();
    return text.rfind(root + "/", 0) == 0 && text.find("/..") == std::string::npos;
}

// Paths the core may create folders in or walk: only the fuzzer's own folder,
// so the input cannot make the core write or read all over the machine.
bool staysInside(const core2app::FFIRequest& request) {
    switch (request.request_case()) {
        case core2app::FFIRequest::kUpdateAppSetting:
            return inside(request.updateappsetting().downloadpath());
        case core2app::FFIRequest::kAcceptReceiveFile:
            return request.acceptreceivefile().downloaddir().empty() ||
                   inside(request.acceptreceivefile().downloaddir());
        case core2app::FFIRequest::kBindTransferPreview:
            return inside(request.bindtransferpreview().previewpath());
        case core2app::FFIRequest::kSendFile:
            for (const auto& item : request.sendfile().waitsenditems()) {
                if (!item.file().absolutefilepath().empty() &&
                    !inside(item.file().absolutefilepath())) {
                    return false;
                }
                if (!item.directory().absolutedirectorypath().empty() &&
                    !inside(item.directory().absolutedirectorypath())) {
                    return false;
                }
                for (const auto& resource : item.media().resources()) {
                    if (!inside(resource.absolutefilepath())) {
                        return false;
                    }
                }
            }
            return true;
        default:
            return true;
    }
}

// The database the core opens: a known peer device, a transfer it offered
// (pending, so the start marks it failed) and one this device sent, so that
// requests about records, items and files find something.
void storeRecords(const std::string& dbDir) {
    store::Database db((fs::path(dbDir) / "plimo-core.db").string());
    store::migrate(db);
    events::EventPublisher publisher([](const std::string&) {});
    events::CoreLog log;
    runtime::CoreContext context(db, publisher, log, [] { return int64_t{0}; });

    net::PeerInfo peer;
    peer.peerId = fuzz::kFuzzPeerId;
    peer.deviceId = net::deviceIdOfPeerId(fuzz::kFuzzPeerId);
    peer.deviceName = "Ann's phone";
    peer.addrs = {"192.168.1.20"};
    peer.listenPort = 40123;
    transfer::onPeerConnected(context, peer);

    net::Manifest incoming;
    incoming.protocolVersion = net::kPeerProtocolVersion;
    incoming.items = {{net::ItemKind::Directory, "photos", 0, 0, 0, ""},
                      {net::ItemKind::File, "notes.txt", 0, 0, 0, ""}};
    incoming.directories = {{0, "photos"}, {0, "photos/2024"}};
    incoming.files = {{1, 0, "photos/2024/a.jpg", 1000, 0, 0, "image/jpeg", ""},
                      {2, 0, "photos/b.png", 2000, 0, 0, "image/png", ""},
                      {3, 1, "notes.txt", 13, 0, 0, "text/plain", ""}};
    transfer::onIncomingOffer(context, peer.peerId, fuzz::kIncomingTransferId, incoming, 0);

    const std::string outbox = root + "/outbox";
    fs::create_directories(outbox + "/trip/day1");
    for (const char* name : {"/trip/day1/x.jpg", "/trip/y.txt", "/report.pdf"}) {
        std::FILE* file = std::fopen((outbox + name).c_str(), "wb");
        std::fputs("content", file);
        std::fclose(file);
    }
    std::vector<net::SendSource> sources(2);
    sources[0].kind = net::ItemKind::Directory;
    sources[0].path = outbox + "/trip";
    sources[1].kind = net::ItemKind::File;
    sources[1].path = outbox + "/report.pdf";
    net::Manifest outgoing;
    require(net::buildManifest(sources, net::kPeerProtocolVersion, 0, outgoing).ok(),
            "the outgoing fixture cannot be built");
    auto built = transfer::buildTransfer(outgoing, fuzz::kOfferedTransferId,
                                         {sources[0].path, sources[1].path});
    built.record.set_status(core2app_entity::TRANSFER_STATUS_COMPLETED);
    store::RecordRow row;
    row.direction = store::Direction::Send;
    row.transferId = fuzz::kOfferedTransferId;
    row.peerDeviceId = peer.deviceId;
    row.status = core2app_entity::TRANSFER_STATUS_COMPLETED;
    row.recordBytes = built.record.SerializeAsString();
    context.records.insert(row, built.entries, built.files);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Parse failures are the point here; protobuf would log every one.
    google::protobuf::SetLogHandler(nullptr);
    char pattern[] = "/tmp/plimo-fuzz-core-XXXXXX";
    require(::mkdtemp(pattern) != nullptr, "no folder for the core");
    root = pattern;
    static PlimoPortApi api{PLIMO_PORT_API_VERSION, nullptr, post};
    require(InitializePortApi(&api) == 1, "the port API is refused");
    core2app::InitCoreParams params;
    params.set_asynccallport(kReplyPort);
    params.set_eventport(kEventPort);
    params.set_devicename("Fuzz host");
    params.set_downloadpath(root + "/downloads");
    params.set_dbdirpath(root + "/db");
    params.set_logdirpath(root + "/logs");
    fs::create_directories(root + "/downloads");
    fs::create_directories(root + "/db");
    storeRecords(root + "/db");
    const std::string bytes = params.SerializeAsString();
    InitCore(reinterpret_cast<const unsigned char*>(bytes.data()),
             static_cast<uint32_t>(bytes.size()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    core2app::FFIRequest parsed;
    const bool parses = parsed.ParseFromString(bytes);
    if (parses && !staysInside(parsed)) {
        return -1;
    }
    {
        std::lock_guard lock(mutex);
        replies.clear();
    }
    submit(bytes);
    // Requests are answered in order: once the probe's reply is in, so is the input's.
    const std::string probeId = nextProbeId();
    core2app::FFIRequest probe;
    probe.set_requestid(probeId);
    probe.mutable_getlocalpeerinfo();
    submit(probe.SerializeAsString());

    std::unique_lock lock(mutex);
    const auto probed = [&probeId] {
        for (const auto& reply : replies) {
            core2app::FFIResponse response;
            if (response.ParseFromString(reply) && response.requestid() == probeId) {
                return true;
            }
        }
        return false;
    };
    require(changed.wait_for(lock, std::chrono::seconds(20), probed), "the probe was not answered");
    size_t answers = 0;
    for (const auto& reply : replies) {
        core2app::FFIResponse response;
        // Every reply parses, whatever the request held.
        require(response.ParseFromString(reply), "a reply does not parse");
        if (response.requestid() != probeId) {
            ++answers;
            if (parses) {
                require(response.requestid() == parsed.requestid(), "a reply under another id");
            }
        }
    }
    // A request that parses and names itself is answered exactly once.
    if (parses && !parsed.requestid().empty()) {
        require(answers == 1, "a request that names itself is not answered exactly once");
    }
    require(answers <= 1, "a request is answered more than once");
    return 0;
}
