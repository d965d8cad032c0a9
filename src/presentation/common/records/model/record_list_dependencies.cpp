/*
 * Resolves what a record list works with: a process-wide override, when one is set, wins;
 * otherwise the running program's gateway, event stream and ad controller singletons are used, and
 * the clock keeps its default.
 */
#include "presentation/common/records/model/record_list_dependencies.h"

#include "domain/ads/ad_controller.h"
#include "native/caller/ffi_caller.h"
#include "native/eventer/ffi_event_stream.h"

namespace {
std::optional<RecordListDependencies>& processOverride() {
    // Built on first use and shared by every call in the process.
    static std::optional<RecordListDependencies> value;
    return value;
}
}  // namespace

void RecordListDependencies::setProcessOverride(
    std::optional<RecordListDependencies> dependencies) {
    processOverride() = std::move(dependencies);
}

RecordListDependencies RecordListDependencies::process() {
    if (processOverride()) {
        return *processOverride();
    }
    RecordListDependencies deps;
    deps.caller = &FFICallerFactory::instance().caller;
    deps.events = &FFIEventStream::instance();
    deps.ads = AdController::installed();
    return deps;
}
