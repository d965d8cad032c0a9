// Mending a received file taken up from a partial file: the receiver asks for
// the digest of each chunk of the file as the source holds it now, and then
// for the ranges that differ on its disk (ResumeFrom with an end).

#include <sys/stat.h>
#include <unistd.h>

#include "net/chunk_repair.h"
#include "net/offered_file.h"
#include "net/peer_network_impl.h"
#include "net/peer_text.h"
#include "platform/files.h"

namespace plimo::net {

namespace {

// Room for the other fields of a ChunkDigests frame.
constexpr uint64_t kDigestsFrameSlack = 64;
// Reads of a source's chunk digests one transfer may cost (one per run that
// took a file up from a partial file).
constexpr uint32_t kMaxDigestReads = 8;

// The chunk digests of an offered file as its source is now; empty with the
// reason when the source is gone or changed since the offer.
std::string digestsOfSource(const ManifestFile& f, FailReason& reason, std::string& detail) {
    OfferedFileOpener opener;
    const int fd = opener.open(f, reason, detail);
    if (fd < 0) {
        return {};
    }
    std::optional<std::string> digests;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) == f.size &&
        platform::modifiedNanos(st) == f.modifiedUnixNano) {
        digests = chunkDigestsOf(fd, f.size);
    }
    ::close(fd);
    if (!digests) {
        reason = FailReason::OriginalFileModified;
        detail = "file changed since it was offered: " + f.sourcePath;
        return {};
    }
    return std::move(*digests);
}

}  // namespace

bool PeerNetwork::Impl::fitsOneFrame(uint64_t fileSize) const {
    return chunkCountOf(fileSize) * sizeof(FileDigest) + kDigestsFrameSlack <= opts_.maxFrameSize;
}

bool PeerNetwork::Impl::askChunkDigests(const Transfer& t, uint32_t run, size_t fileIndex) {
    if (t.machine.state() != TransferState::Transferring || t.machine.run() != run) {
        return true;  // a run after this one takes the file up again
    }
    auto conn = connOf(t.peerId);
    if (!conn) {
        return true;  // paused: the run once the peer is back takes it up again
    }
    const PeerEntry* p = peers_.find(t.peerId);
    if (!p || p->info.protocolVersion < kChunkDigestsVersion ||
        !fitsOneFrame(t.manifest->files[fileIndex].size)) {
        return false;
    }
    logLine(LogLevel::Info, "[PeerNetwork] file " + std::to_string(fileIndex) +
                                " of transferId=" + std::to_string(t.id) +
                                " differs from its digest, asking for its chunks");
    peer::Frame f;
    auto* m = f.mutable_chunkdigestsasked();
    m->set_transferid(t.id);
    m->set_fileindex(static_cast<uint32_t>(fileIndex));
    m->set_run(run);
    conn->send(f);
    return true;
}

// Sender: reads the source on a file thread and answers; a source gone or
// changed fails the transfer as a send would. Only the file a run under way
// took up from a partial file is read, once per run and at most
// kMaxDigestReads times per transfer (then the answer is empty: the receiver
// gives the file up). One read per transfer at a time: asks meanwhile only
// update what the answer is for.
void PeerNetwork::Impl::onChunkDigestsAsked(const std::shared_ptr<Connection>& conn,
                                            const peer::ChunkDigestsAsked& m) {
    const std::string& peerId = conn->peerId();
    auto t = transfers_.find(m.transferid());
    if (!t || t->peerId != peerId || t->dir != Direction::Send || t->machine.terminal() ||
        m.fileindex() >= t->manifest->files.size()) {
        return;
    }
    if (t->machine.state() != TransferState::Transferring || m.run() != t->machine.run() ||
        m.run() != t->resumedRun || m.fileindex() != t->resumedIndex || t->digestsRun == m.run()) {
        refused(peerId, LogLevel::Warn,
                "[PeerNetwork] chunk digests of transferId=" + std::to_string(t->id) +
                    " not sent to " + peerId + ": file " + std::to_string(m.fileindex()) +
                    " was not taken up in run " + std::to_string(m.run()) + ", or was answered");
        return;
    }
    t->digestsRun = m.run();
    if (++t->digestReads > kMaxDigestReads) {
        refused(peerId, LogLevel::Warn,
                "[PeerNetwork] chunk digests of transferId=" + std::to_string(t->id) +
                    " asked too often by " + peerId + ", answered with none");
        peer::Frame frame;
        frame.mutable_chunkdigests()->set_transferid(t->id);
        frame.mutable_chunkdigests()->set_fileindex(m.fileindex());
        frame.mutable_chunkdigests()->set_run(m.run());
        conn->reply(frame);
        return;
    }
    const DigestsAsk ask{m.fileindex(), m.run()};
    auto [it, fresh] = digestsAsked_.try_emplace(t->id, ask);
    if (!fresh) {
        it->second = ask;
        return;  // the read under way answers the latest ask
    }
    readChunkDigests(t, ask.fileIndex);
}

void PeerNetwork::Impl::readChunkDigests(const std::shared_ptr<Transfer>& t, uint32_t index) {
    const bool fits = fitsOneFrame(t->manifest->files[index].size);
    std::weak_ptr<Transfer> weak = t;
    asio::post(fileThreads_.get(), [this, weak, id = t->id, manifest = t->manifest, index, fits] {
        const ManifestFile& f = manifest->files[index];
        FailReason reason = FailReason::Unknown;
        std::string detail;
        std::string digests = fits ? digestsOfSource(f, reason, detail) : std::string();
        onHub([this, weak, id, manifest, index, fits, reason, detail,
               digests = std::move(digests)]() mutable {
            auto asked = digestsAsked_.find(id);
            if (asked == digestsAsked_.end()) {
                return;
            }
            const DigestsAsk latest = asked->second;
            auto t2 = weak.lock();
            if (stopped_.load() || !t2 || t2->machine.terminal()) {
                digestsAsked_.erase(asked);
                return;
            }
            if (latest.fileIndex != index) {
                readChunkDigests(t2, latest.fileIndex);  // asked about another file meanwhile
                return;
            }
            digestsAsked_.erase(asked);
            const ManifestFile& f = manifest->files[index];
            if (fits && digests.empty() && f.size > 0) {
                TransferEvent e{TransferEvent::Kind::Failed};
                e.failReason = reason;
                e.detail = detail;
                e.peerDetail = withPathShownAs(detail, f.sourcePath, f.relativePath);
                runner_.run(t2, e);
                return;
            }
            if (auto conn = connOf(t2->peerId)) {
                peer::Frame frame;
                auto* answer = frame.mutable_chunkdigests();
                answer->set_transferid(t2->id);
                answer->set_fileindex(index);
                answer->set_run(latest.run);
                answer->set_digests(std::move(digests));
                conn->reply(frame);  // within what the peer may leave unread
            }
        });
    });
}

void PeerNetwork::Impl::onChunkDigests(const std::string& peerId, peer::ChunkDigests& m) {
    auto t = transfers_.find(m.transferid());
    if (!t || t->peerId != peerId || t->dir != Direction::Receive || t->machine.terminal()) {
        return;
    }
    if (t->sink) {
        t->sink->chunkDigests(m.run(), m.fileindex(), std::move(*m.mutable_digests()));
    }
}

}  // namespace plimo::net
