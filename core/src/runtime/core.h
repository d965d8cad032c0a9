// One running transfer core: its database, peer network, worker thread and
// log. Requests and network reports all run on the worker thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/port_poster.h"
#include "core2app/ffi.pb.h"
#include "events/core_log.h"
#include "events/event_publisher.h"
#include "runtime/core_context.h"
#include "runtime/network.h"
#include "runtime/serial_executor.h"
#include "store/sqlite_db.h"
#include "transfer/network_reports.h"

namespace plimo::runtime {

class Core {
public:
    explicit Core(const api::PortPoster& poster);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Opens the database and the identity. A failure is logged and kept:
    // every later request is then answered with SYSTEM_ERROR and the cause.
    void init(const core2app::InitCoreParams& params);
    // A start that cannot begin: every request is answered with SYSTEM_ERROR and `cause`.
    void failStart(const std::string& cause);
    void startNetwork();
    // One serialised FFIRequest; the reply is posted to the reply port.
    void submit(std::string bytes);
    void shutdown();

private:
    net::Observer makeObserver();
    // Runs `task` on the worker thread, logging what it throws.
    void runOnWorker(const char* what, std::function<void()> task);
    void reply(const core2app::FFIResponse& response);
    void flushCompletions();
    void flushCreatedFolders();

    const api::PortPoster& poster_;
    events::CoreLog log_;
    events::EventPublisher publisher_;
    std::unique_ptr<SerialExecutor> executor_;
    std::unique_ptr<store::Database> db_;
    std::unique_ptr<CoreContext> context_;
    std::unique_ptr<Network> network_;
    std::string startError_;
    net::Refusal startRefusal_ = net::Refusal::None;  // which part of the start failed

    // Completed files arrive in bursts; the worker writes each burst at once.
    std::mutex completionsMutex_;
    std::vector<transfer::FileCompletion> completions_;
    // So do the folders made for a transfer once it is accepted.
    std::mutex foldersMutex_;
    std::vector<store::RecordStore::FolderPath> createdFolders_;
};

}  // namespace plimo::runtime
