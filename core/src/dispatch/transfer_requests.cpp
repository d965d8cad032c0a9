// Sending, answering offers, pause/resume/cancel, deleting records, previews.
#include <chrono>
#include <future>
#include <random>

#include "dispatch/handlers.h"
#include "dispatch/request_error.h"
#include "net/manifest_builder.h"
#include "transfer/record_state.h"
#include "transfer/record_view.h"
#include "transfer/restart_recovery.h"
#include "transfer/transfer_builder.h"
#include "util/folder_check.h"
#include "util/preview_files.h"

namespace plimo::dispatch {

namespace entity = core2app_entity;
using store::Direction;

namespace {

// Covers larger than 1 MiB (1 << 20 bytes) are dropped, not refused. A protocol version of 0 in
// the request means version 2.
constexpr uint64_t kMaxCoverBytes = 1u << 20;
constexpr uint32_t kProtocolVersion = 2;
// From this many files a record is built beside the offer, not after it.
constexpr size_t kBuildAsideFrom = 1000;

// Gives the enum name of a stored status number, for error texts.
std::string statusName(int32_t status) {
    return entity::TransferStatus_Name(static_cast<entity::TransferStatus>(status));
}

// For example, Send and 42 give "send transfer 42".
std::string describe(Direction direction, uint64_t transferId) {
    return std::string(direction == Direction::Send ? "send" : "receive") + " transfer " +
           std::to_string(transferId);
}

// Draws ids from 1 to 2^53 - 1, so 0, which requireTransferId rejects, never comes out. It retries
// until no send record holds the id. The generator is seeded once per thread.
uint64_t newTransferId(CoreContext& context) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<uint64_t> range(1, (uint64_t{1} << 53) - 1);
    for (;;) {
        const uint64_t id = range(random);
        if (!context.records.find(Direction::Send, id)) {
            return id;
        }
    }
}

// Turns one request item into a network source. A missing path, media with no resources, or an
// unset type throws PARAM_ERROR naming the item by index, e.g. "waitSendItems[2]: itemType is not
// set".
net::SendSource toSource(const entity::WaitSendItem& item, size_t index) {
    const std::string where = "waitSendItems[" + std::to_string(index) + "]";
    net::SendSource source;
    // An oversized cover is left out silently and the item is still sent.
    if (item.cardpreviewbytes().size() <= kMaxCoverBytes) {
        source.coverBytes = item.cardpreviewbytes();
    }
    switch (item.itemtype()) {
        case entity::WAIT_SEND_ITEM_TYPE_FILE:
            if (item.file().absolutefilepath().empty()) {
                paramError(where + ": file.absoluteFilePath is required");
            }
            source.kind = net::ItemKind::File;
            source.path = item.file().absolutefilepath();
            return source;
        case entity::WAIT_SEND_ITEM_TYPE_DIRECTORY:
            if (item.directory().absolutedirectorypath().empty()) {
                paramError(where + ": directory.absoluteDirectoryPath is required");
            }
            source.kind = net::ItemKind::Directory;
            source.path = item.directory().absolutedirectorypath();
            return source;
        case entity::WAIT_SEND_ITEM_TYPE_MEDIA: {
            const auto& media = item.media();
            if (media.resources().empty()) {
                paramError(where + ": media has no resources");
            }
            source.kind = net::ItemKind::Media;
            source.displayName = media.displayname();
            source.mediaKind = media.mediakind();
            source.presentationTimestampUs = media.presentationtimestampus();
            for (const auto& resource : media.resources()) {
                if (resource.absolutefilepath().empty()) {
                    paramError(where + ": a media resource has no absoluteFilePath");
                }
                source.resources.push_back(
                    {resource.absolutefilepath(), resource.role(), resource.mimetype()});
            }
            // Without a display name, the first resource's base name is used; the emptiness check
            // above ensures there is one.
            if (source.displayName.empty()) {
                source.displayName = transfer::baseNameOf(source.resources.front().path);
            }
            return source;
        }
        default:
            paramError(where + ": itemType is not set");
    }
}

// Fetches the record, which throws for id 0 or an unknown id, and returns it only if its status is
// one of allowed. Otherwise the error names the action and the current status, e.g. "cannot pause
// send transfer 7: it is TRANSFER_STATUS_PAUSED".
store::RecordRow requireStatus(CoreContext& context, Direction direction, uint64_t transferId,
                               std::initializer_list<int32_t> allowed, const char* action) {
    store::RecordRow row = requireRecord(context, direction, transferId);
    for (int32_t status : allowed) {
        if (row.status == status) {
            return row;
        }
    }
    paramError("cannot " + std::string(action) + " " + describe(direction, transferId) +
               ": it is " + statusName(row.status));
}

// The receiver's card shows the same preview; it travels on its own, after the
// offer. A failure here only costs the receiver its preview.
void sendPreviewToReceiver(CoreContext& context, uint64_t transferId, uint64_t fileId,
                           const std::string& storedPath) {
    // A preview that cannot be read back becomes an IoError result, so both failures reach the
    // same log line.
    const auto image = util::readPreview(storedPath, util::kMaxPreviewBytes);
    const net::Result sent = image ? context.network->sendPreview(transferId, fileId, *image)
                                   : net::Result{net::ErrorCode::IoError, "cannot read it back"};
    // This is only a warning: the local preview was already stored and the caller gets no error.
    if (!sent.ok()) {
        context.log.write(events::LogLevel::Warn,
                          "preview of file " + std::to_string(fileId) + " of transfer " +
                              std::to_string(transferId) + " not sent: " + sent.message,
                          "send");
    }
}

}  // namespace

void requireTransferId(uint64_t transferId) {
    if (transferId == 0) {
        paramError("transferId is required");
    }
}

// Throws PARAM_ERROR for id 0 or when no row exists in the given direction.
store::RecordRow requireRecord(CoreContext& context, Direction direction, uint64_t transferId) {
    requireTransferId(transferId);
    auto row = context.records.find(direction, transferId);
    if (!row) {
        paramError("unknown " + describe(direction, transferId));
    }
    return *row;
}

core2app::Response_SendFile sendFile(CoreContext& context,
                                     const core2app::Request_SendFile& request) {
    // Each check throws before any work is done: a missing device id, no items, an unknown device,
    // and then no network.
    if (request.destdeviceid().empty()) {
        paramError("destDeviceId is required");
    }
    if (request.waitsenditems().empty()) {
        paramError("waitSendItems is empty");
    }
    const auto device = context.devices.find(request.destdeviceid());
    if (!device) {
        paramError("unknown device " + request.destdeviceid());
    }
    // The network not running is this device's state, so it is a SYSTEM_ERROR and not a
    // PARAM_ERROR.
    if (!context.network) {
        systemError("the network is not started");
    }

    std::vector<net::SendSource> sources;
    std::vector<std::string> itemPaths;
    // itemPaths keeps one path per item, in request order, for buildTransfer; a media item
    // contributes its first resource's path.
    for (int index = 0; index < request.waitsenditems_size(); ++index) {
        sources.push_back(toSource(request.waitsenditems(index), static_cast<size_t>(index)));
        const auto& source = sources.back();
        itemPaths.push_back(source.kind == net::ItemKind::Media ? source.resources.front().path
                                                                : source.path);
    }
    // Shared with the network once offered, not copied.
    auto shared = std::make_shared<net::Manifest>();
    net::Manifest& manifest = *shared;
    // buildManifest fills the shared manifest. A failure is mapped by throwIfFailed to PARAM_ERROR
    // or SYSTEM_ERROR.
    throwIfFailed(
        net::buildManifest(sources,
                           request.protocolversion() ? request.protocolversion() : kProtocolVersion,
                           request.dynamicphotodeliveryprofile(), manifest),
        "cannot send");

    // No id is drawn unless the manifest was built.
    const uint64_t transferId = newTransferId(context);
    core2app::Response_SendFile reply;
    reply.set_transferid(transferId);
    const auto direction = static_cast<int32_t>(Direction::Send);
    // The covers stored as previews, by the index of their file.
    std::vector<std::pair<size_t, std::string>> storedCovers;
    // previewFilesOf gives, for each manifest item, the index of the file that carries its
    // preview, or kNoPreviewFile.
    const std::vector<size_t> previewFiles = transfer::previewFilesOf(manifest);
    for (uint32_t index = 0; index < manifest.items.size(); ++index) {
        if (previewFiles[index] == transfer::kNoPreviewFile) {
            continue;
        }
        const net::ManifestFile* file = &manifest.files[previewFiles[index]];
        const std::string& cover = manifest.items[index].coverBytes;
        // A stored cover is kept for the record, and its item gets no preview target. If writing
        // fails, the item is handled as if it had no cover.
        if (!cover.empty()) {
            if (auto path = util::writePreview(context.previewDir, direction, transferId,
                                               file->fileId, cover)) {
                storedCovers.emplace_back(previewFiles[index], *path);
                continue;
            }
        }
        // Media items, and files whose paths look like images or videos, go back in the reply as
        // preview targets with their file id and source path.
        if (manifest.items[index].kind == net::ItemKind::Media ||
            util::looksLikeImageOrVideo(file->relativePath)) {
            auto* target = reply.add_previewtargets();
            target->set_fileid(file->fileId);
            target->set_sourcepath(file->sourcePath);
        }
    }

    // Offered first: the receiver builds and stores its record while this
    // side builds and stores its own. What a restart needs is saved while
    // offering, the record right after; both before the answer. A large
    // transfer's record is built on a thread of its own while the offer is
    // encoded, sent and saved (the manifest is only read meanwhile).
    std::future<transfer::BuiltTransfer> building = std::async(
        manifest.files.size() >= kBuildAsideFrom ? std::launch::async : std::launch::deferred,
        [&manifest, transferId, &itemPaths] {
            // manifest and itemPaths are captured by reference. With deferred launch this runs
            // inside building.get(). With async launch, the future from std::async waits in its
            // destructor, so an early throw cannot leave it reading freed locals.
            return transfer::buildTransfer(manifest, transferId, itemPaths);
        });
    // The manifest goes over as the shared pointer, so the network can hold it after this call.
    const net::Result offered = context.network->sendOffer(transferId, device->peerId, shared);
    if (!offered.ok()) {
        // Previews written above are removed before the refusal is thrown.
        util::removePreviews(context.previewDir, direction, transferId);
        throwIfFailed(offered, "cannot send to " + device->deviceId);
    }
    try {
        // get() rethrows anything buildTransfer threw. Any failure from here to the insert cancels
        // the offer, drops the saved restart state and removes the previews.
        transfer::BuiltTransfer built = building.get();
        // built.files lists the manifest's files in the same order.
        for (auto& [fileIndex, path] : storedCovers) {
            // Covers are attached by file index, which relies on built.files keeping the
            // manifest's order.
            built.files[fileIndex].previewPath = std::move(path);
        }
        store::RecordRow row;
        row.direction = Direction::Send;
        row.transferId = transferId;
        row.peerDeviceId = device->deviceId;
        // The row and the serialised record both start as PENDING.
        row.status = entity::TRANSFER_STATUS_PENDING;
        built.record.set_status(entity::TRANSFER_STATUS_PENDING);
        // The send time is recorded in milliseconds since the system clock's epoch.
        built.record.mutable_pendingcontext()->set_sendersendtimestamp(
            static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count()));
        row.recordBytes = built.record.SerializeAsString();
        context.records.insert(row, built.entries, built.files);
    } catch (...) {
        context.network->cancel(transferId);
        context.saved.remove(Direction::Send, transferId);
        util::removePreviews(context.previewDir, direction, transferId);
        throw;
    }
    context.log.write(events::LogLevel::Info,
                      "offered transfer " + std::to_string(transferId) + " to " + device->deviceId +
                          ": " + std::to_string(manifest.files.size()) + " files, " +
                          std::to_string(manifest.totalSize()) + " bytes",
                      "send");
    // The application hears of the sent record only after the row is inserted.
    context.events.sentRecordChanged(transferId);
    return reply;
}

void acceptReceiveFile(CoreContext& context, const core2app::Request_AcceptReceiveFile& request) {
    const uint64_t transferId = request.transferid();
    // Only a PENDING receive record can be accepted.
    requireStatus(context, Direction::Receive, transferId, {entity::TRANSFER_STATUS_PENDING},
                  "accept");
    // An unusable download folder is reported as a SYSTEM_ERROR before the network is asked to
    // accept.
    if (auto problem = util::writableFolderProblem(context.downloadPath)) {
        systemError("download folder " + context.downloadPath + " is not usable: " + *problem);
    }
    throwIfFailed(context.network->acceptOffer(transferId),
                  "cannot accept transfer " + std::to_string(transferId));
}

void rejectReceiveFile(CoreContext& context, uint64_t transferId) {
    requireStatus(context, Direction::Receive, transferId, {entity::TRANSFER_STATUS_PENDING},
                  "reject");
    throwIfFailed(context.network->rejectOffer(transferId),
                  "cannot reject transfer " + std::to_string(transferId));
}

void cancelTransfer(CoreContext& context, Direction direction, uint64_t transferId) {
    // A transfer can be cancelled while it waits for an answer, runs, or is paused.
    requireStatus(context, direction, transferId,
                  {entity::TRANSFER_STATUS_PENDING, entity::TRANSFER_STATUS_TRANSFERRING,
                   entity::TRANSFER_STATUS_PAUSED},
                  "cancel");
    throwIfFailed(context.network->cancel(transferId),
                  "cannot cancel " + describe(direction, transferId));
}

void pauseTransfer(CoreContext& context, Direction direction, uint64_t transferId) {
    // Pausing needs TRANSFERRING, so pausing a paused transfer is a PARAM_ERROR.
    requireStatus(context, direction, transferId, {entity::TRANSFER_STATUS_TRANSFERRING}, "pause");
    throwIfFailed(context.network->pause(transferId),
                  "cannot pause " + describe(direction, transferId));
}

void resumeTransfer(CoreContext& context, Direction direction, uint64_t transferId) {
    // Resuming needs PAUSED.
    requireStatus(context, direction, transferId, {entity::TRANSFER_STATUS_PAUSED}, "resume");
    throwIfFailed(context.network->resume(transferId),
                  "cannot resume " + describe(direction, transferId));
}

void deleteRecord(CoreContext& context, Direction direction, uint64_t transferId) {
    const store::RecordRow row = requireRecord(context, direction, transferId);
    // Active records must be cancelled first; isActive decides which statuses count as active.
    if (transfer::isActive(row.status)) {
        paramError("cannot delete " + describe(direction, transferId) + ": it is " +
                   statusName(row.status) + "; cancel it first");
    }
    // Partial files are removed only for received transfers.
    if (direction == Direction::Receive) {
        transfer::removePartialFiles(context, transferId);
    }
    // Saved restart state, the row, progress and previews are all dropped, so nothing of the
    // transfer stays behind.
    context.saved.remove(direction, transferId);
    context.records.remove(direction, transferId);
    context.progress.forget(transfer::progressKey(direction, transferId));
    util::removePreviews(context.previewDir, static_cast<int32_t>(direction), transferId);
}

void bindTransferPreview(CoreContext& context,
                         const core2app::Request_BindTransferPreview& request) {
    // Previews bind only to send records; requireRecord also rejects id 0.
    requireRecord(context, Direction::Send, request.transferid());
    if (request.previewpath().empty()) {
        paramError("previewPath is required");
    }
    // The file id must belong to this transfer.
    if (!context.records.file(Direction::Send, request.transferid(), request.fileid())) {
        paramError("transfer " + std::to_string(request.transferid()) + " has no file " +
                   std::to_string(request.fileid()));
    }
    std::string problem;
    // readPreviewSource puts its reason in problem, which becomes the PARAM_ERROR text.
    const auto image = util::readPreviewSource(request.previewpath(), problem);
    if (!image) {
        paramError(problem);
    }
    // A full disk or an unusable previews folder is this device's fault, not the caller's.
    const auto stored =
        util::writePreview(context.previewDir, static_cast<int32_t>(Direction::Send),
                           request.transferid(), request.fileid(), *image);
    if (!stored) {
        systemError("cannot store the preview in " + context.previewDir);
    }
    // The path is stored and the application told before the receiver is sent the image. A failed
    // send therefore leaves the local preview in place.
    context.records.setFilePreview(Direction::Send, request.transferid(), request.fileid(),
                                   *stored);
    context.events.sentRecordChanged(request.transferid());
    sendPreviewToReceiver(context, request.transferid(), request.fileid(), *stored);
}

}  // namespace plimo::dispatch
