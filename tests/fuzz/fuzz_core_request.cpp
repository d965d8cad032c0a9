// Hands the input to the core's request entry (FFIRequest) after a real
// InitCore, and checks that every reply the core posts parses and that a
// request that carries an id gets an answer under that id.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "core2app/ffi.pb.h"
#include "plimo/core_api.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kReplyPort = 11;
constexpr int64_t kEventPort = 12;
const std::string kProbeId = "fuzz-probe";

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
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

// A folder the core may use: only inside the fuzzer's own folder, so the
// input cannot make the core create folders elsewhere on the machine.
bool staysInside(const core2app::FFIRequest& request) {
    if (request.request_case() != core2app::FFIRequest::kUpdateAppSetting) {
        return true;
    }
    const fs::path path = fs::path(request.updateappsetting().downloadpath()).lexically_normal();
    const std::string text = path.string();
    return text.rfind(root + "/", 0) == 0 && text.find("/..") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Parse failures are the point here; protobuf would log every one.
    google::protobuf::SetLogHandler(nullptr);
    char pattern[] = "/tmp/plimo-fuzz-core-XXXXXX";
    require(::mkdtemp(pattern) != nullptr);
    root = pattern;
    static PlimoPortApi api{PLIMO_PORT_API_VERSION, nullptr, post};
    require(InitializePortApi(&api) == 1);
    core2app::InitCoreParams params;
    params.set_asynccallport(kReplyPort);
    params.set_eventport(kEventPort);
    params.set_devicename("Fuzz host");
    params.set_downloadpath(root + "/downloads");
    params.set_dbdirpath(root + "/db");
    params.set_logdirpath(root + "/logs");
    fs::create_directories(root + "/downloads");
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
    core2app::FFIRequest probe;
    probe.set_requestid(kProbeId);
    probe.mutable_getlocalpeerinfo();
    submit(probe.SerializeAsString());

    std::unique_lock lock(mutex);
    const auto probed = [] {
        for (const auto& reply : replies) {
            core2app::FFIResponse response;
            if (response.ParseFromString(reply) && response.requestid() == kProbeId) {
                return true;
            }
        }
        return false;
    };
    require(changed.wait_for(lock, std::chrono::seconds(20), probed));
    size_t answers = 0;
    for (const auto& reply : replies) {
        core2app::FFIResponse response;
        // Every reply parses, whatever the request held.
        require(response.ParseFromString(reply));
        if (response.requestid() != kProbeId) {
            ++answers;
            if (parses) {
                require(response.requestid() == parsed.requestid());
            }
        }
    }
    // A request that parses and names itself is answered exactly once.
    if (parses && !parsed.requestid().empty()) {
        require(answers == 1);
    }
    require(answers <= 1);
    return 0;
}
