/*
 * Starts the driver program as a child whose stdin and stdout are pipes. A reader thread decodes
 * the child's frames into three stores guarded by one mutex: replies keyed by request id, events
 * in arrival order, and status answers. Callers write frames on their own thread and then wait on
 * the one condition variable, which the reader signals after every frame and once more when the
 * pipe ends, so every wait also stops when the child is gone. kill() reaps the child, and the
 * destructor needs it to run before the reader can be joined.
 */
#include "core_driver_client.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "driver_wire.h"

namespace plimo::driver {

CoreProcess::CoreProcess(const std::string& driverPath, const std::string& libraryPath) {
    int in[2];
    int out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the driver. dup2 does not copy that flag, so
    // only the two ends made stdin and stdout survive exec.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    // If exec fails, the child ends with status 127 through _exit, so it never runs the parent's
    // code or destructors.
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(driverPath.c_str(), driverPath.c_str(), libraryPath.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    reader_ = std::thread([this] { readLoop(); });
}

// kill() goes first: once the child is dead and its stdout is closed, readAll in readLoop fails
// and the join can return.
CoreProcess::~CoreProcess() {
    kill();
    if (reader_.joinable()) {
        reader_.join();
    }
    ::close(fromChild_);
}

// A second call does nothing, because pid_ and toChild_ become -1. SIGKILL is the expected end and
// status 0 is normal, so failure_ is set only for other ends; for example, exit status 1 gives
// "exited with status 1".
void CoreProcess::kill() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            failure_ = "exited with status " + std::to_string(WEXITSTATUS(status));
        } else if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) {
            failure_ = "ended by signal " + std::to_string(WTERMSIG(status));
        }
        pid_ = -1;
    }
    if (toChild_ >= 0) {
        ::close(toChild_);
        toChild_ = -1;
    }
}

// Returns true only when the reader saw the pipe close within `limit`, which the driver's
// std::exit on kQuit causes. kill() then reaps the child either way.
bool CoreProcess::quit(std::chrono::milliseconds limit) {
    send(kQuit, {});
    std::unique_lock lock(mutex_);
    const bool left = arrived_.wait_for(lock, limit, [&] { return closed_; });
    lock.unlock();
    kill();
    return left;
}

bool CoreProcess::alive() {
    std::lock_guard lock(mutex_);
    return !closed_;
}

// A frame is the command byte, then the payload length copied as a 4-byte integer, then the
// payload. A failed write drops the rest silently, so the caller's wait ends by timeout or by the
// pipe closing.
void CoreProcess::send(uint8_t command, const std::string& payload) {
    uint8_t header[5];
    header[0] = command;
    auto length = static_cast<uint32_t>(payload.size());
    std::memcpy(header + 1, &length, 4);
    std::string bytes(reinterpret_cast<char*>(header), sizeof header);
    bytes += payload;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(toChild_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

void CoreProcess::readLoop() {
    for (;;) {
        uint8_t header[12];
        if (!readAll(fromChild_, header, sizeof header)) {
            break;
        }
        int64_t port = 0;
        uint32_t length = 0;
        std::memcpy(&port, header, 8);
        std::memcpy(&length, header + 8, 4);
        std::string payload(length, '\0');
        if (length > 0 && !readAll(fromChild_, payload.data(), length)) {
            break;
        }
        std::lock_guard lock(mutex_);
        // Payloads that fail to parse, and frames sent to other ports, are dropped, but waiters
        // are still woken. A reply whose id repeats replaces the earlier one.
        if (port == kReplyPort) {
            core2app::FFIResponse reply;
            if (reply.ParseFromString(payload)) {
                replies_[reply.requestid()] = std::move(reply);
            }
        } else if (port == kEventPort) {
            core2app::Event event;
            if (event.ParseFromString(payload)) {
                events_.push_back(std::move(event));
            }
        } else if (port == kStatusPort) {
            status_.push_back(payload);
        }
        arrived_.notify_all();
    }
    std::lock_guard lock(mutex_);
    closed_ = true;
    arrived_.notify_all();
}

void CoreProcess::init(const CoreFolders& folders, const std::string& deviceName) {
    core2app::InitCoreParams params;
    params.set_asynccallport(kReplyPort);
    params.set_eventport(kEventPort);
    params.set_devicename(deviceName);
    params.set_deviceplatform(core2app_entity::PLATFORM_LINUX);
    params.set_downloadpath(folders.downloads);
    params.set_dbdirpath(folders.db);
    params.set_logdirpath(folders.logs);
    params.set_mdnsmode(core2app::MDNS_MODE_APP);
    send(kInitCore, params.SerializeAsString());
}

void CoreProcess::startNetwork() {
    send(kStartNetwork, {});
}

std::optional<core2app::FFIResponse> CoreProcess::call(core2app::FFIRequest request,
                                                       std::chrono::milliseconds limit) {
    std::string id;
    {
        std::lock_guard lock(mutex_);
        id = "req-" + std::to_string(nextId_++);
    }
    request.set_requestid(id);
    request.mutable_metadata();
    send(kRequest, request.SerializeAsString());
    std::unique_lock lock(mutex_);
    // The second test is needed because the wait also ends when the child closes; then no reply
    // exists and nullopt is returned. A returned reply is erased from the map.
    if (!arrived_.wait_for(lock, limit, [&] { return closed_ || replies_.count(id) != 0; }) ||
        replies_.count(id) == 0) {
        return std::nullopt;
    }
    auto reply = std::move(replies_[id]);
    replies_.erase(id);
    return reply;
}

std::optional<core2app::Event> CoreProcess::awaitEvent(
    const std::function<bool(const core2app::Event&)>& match, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<core2app::Event> found;
    // Each wake rescans every event from the start, and nothing is consumed, so the same event can
    // satisfy later calls. To find the next match instead, call awaitEventFrom with the last
    // position plus one.
    arrived_.wait_for(lock, limit, [&] {
        for (const auto& e : events_) {
            if (match(e)) {
                found = e;
                return true;
            }
        }
        return closed_;
    });
    return found;
}

std::optional<size_t> CoreProcess::awaitEventFrom(
    size_t from, const std::function<bool(const core2app::Event&)>& match,
    std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<size_t> found;
    arrived_.wait_for(lock, limit, [&] {
        for (size_t i = from; i < events_.size(); ++i) {
            if (match(events_[i])) {
                found = i;
                return true;
            }
        }
        return closed_;
    });
    return found;
}

std::vector<core2app::Event> CoreProcess::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

std::optional<std::string> CoreProcess::askStatus(uint8_t command) {
    size_t before = 0;
    {
        std::lock_guard lock(mutex_);
        // Counting before sending marks which answer is new: it is the newest entry once the count
        // grows past `before`.
        before = status_.size();
    }
    send(command, {});
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::seconds(10),
                           [&] { return closed_ || status_.size() > before; }) ||
        status_.size() <= before) {
        return std::nullopt;
    }
    return status_.back();
}

long CoreProcess::peakRssKb() {
    const auto kb = askStatus(kReportPeakRss);
    // Returns -1 when no answer came; std::stol throws if the text is not a number.
    return kb ? std::stol(*kb) : -1;
}

long CoreProcess::rssKb() {
    const auto kb = askStatus(kReportRss);
    return kb ? std::stol(*kb) : -1;
}

double CoreProcess::cpuSeconds() {
    const auto micros = askStatus(kReportCpuTime);
    // Converts microseconds to seconds: "1500000" gives 1.5.
    return micros ? static_cast<double>(std::stoll(*micros)) / 1e6 : -1;
}

}  // namespace plimo::driver
