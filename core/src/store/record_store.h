// Transfer records of both directions, with their listed entries (item pages)
// and their files (where each lies on this device).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace plimo::store {

class Database;

// Same numbers as TransferDetailDirection.
enum class Direction : int32_t { Send = 1, Receive = 2 };

struct RecordRow {
    int64_t seq = 0;  // insertion order; the paging cursor
    Direction direction = Direction::Send;
    uint64_t transferId = 0;
    std::string peerDeviceId;
    int32_t status = 0;
    std::string recordBytes;  // the record's shared fields 1-17, serialised
};

// One listed entry: a top-level item (parentPath "") or a folder's child.
struct EntryRow {
    std::string parentPath;
    int32_t nodeType = 0;
    std::string relativePath;
    std::string localPath;  // folders only; files take theirs from FileRow
    std::string detailBytes;
};

struct FileRow {
    uint64_t fileId = 0;
    std::string relativePath;
    uint64_t size = 0;
    std::string localPath;
    bool completed = false;
    std::string previewPath;
};

struct RecordPage {
    std::vector<RecordRow> rows;
    bool hasMore = false;
    uint64_t nextCursor = 0;
};

class RecordStore {
public:
    explicit RecordStore(Database& db) : db_(db) {}

    void insert(const RecordRow& record, const std::vector<EntryRow>& entries,
                const std::vector<FileRow>& files);
    std::optional<RecordRow> find(Direction direction, uint64_t transferId);
    // The record's status alone: its fields are not read.
    std::optional<int32_t> status(Direction direction, uint64_t transferId);
    void update(Direction direction, uint64_t transferId, int32_t status,
                const std::string& recordBytes);
    // Removes the record with its entries and files; false when unknown.
    bool remove(Direction direction, uint64_t transferId);
    // An offer that ended without an accept: the record takes `status` and
    // `recordBytes` and its entries and files go, in one transaction.
    void endUnaccepted(Direction direction, uint64_t transferId, int32_t status,
                       const std::string& recordBytes);
    // Received records that ended without an accept from devices never
    // accepted from (no send to them, no received transfer that ran): the
    // ones beyond the newest `perDevice` of `deviceId` and beyond the newest
    // `inAll` are removed with their entries and files; returns their ids.
    std::vector<uint64_t> dropUnacceptedBeyond(const std::string& deviceId, uint32_t perDevice,
                                               uint32_t inAll);

    // Newest first; `cursor` 0 starts at the newest, else below that seq.
    RecordPage page(Direction direction, uint64_t cursor, uint32_t limit);
    // Records whose status is pending, transferring or paused.
    std::vector<RecordRow> active();

    std::vector<FileRow> files(Direction direction, uint64_t transferId);
    std::optional<FileRow> file(Direction direction, uint64_t transferId, uint64_t fileId);
    // The files of these ids that the transfer has, in the ids' order.
    std::vector<FileRow> filesById(Direction direction, uint64_t transferId,
                                   const std::vector<uint64_t>& fileIds);
    // The first `limit` files under the folder (at any depth) by path; with
    // `completedOnly` only completed files that have a local path.
    std::vector<FileRow> filesUnder(Direction direction, uint64_t transferId,
                                    const std::string& folderPath, bool completedOnly,
                                    uint32_t limit);
    struct Completion {
        uint64_t transferId = 0;
        uint64_t fileId = 0;
        std::string localPath;  // kept as it is on the sending side
    };
    // Marks files complete, all in one transaction.
    void completeFiles(Direction direction, const std::vector<Completion>& completions);
    // Marks files not complete again, without a local path, in one transaction.
    void uncompleteFiles(Direction direction, uint64_t transferId,
                         const std::vector<uint64_t>& fileIds);
    void setFilePreview(Direction direction, uint64_t transferId, uint64_t fileId,
                        const std::string& previewPath);
    struct FolderPath {
        uint64_t transferId = 0;
        std::string relativePath;
        std::string localPath;
    };
    // Where folders were made, all in one transaction.
    void setFolderPaths(Direction direction, const std::vector<FolderPath>& folders);

    // nodeType 0 lists every kind. Each page reads only its own rows (kinds
    // apart only at the top level).
    std::vector<EntryRow> entries(Direction direction, uint64_t transferId,
                                  const std::string& parentPath, int32_t nodeType, uint32_t offset,
                                  uint32_t limit);
    uint32_t countEntries(Direction direction, uint64_t transferId, const std::string& parentPath,
                          int32_t nodeType);
    bool hasFolder(Direction direction, uint64_t transferId, const std::string& relativePath);
    // The ids of the files not yet completed, read from their index alone:
    // the files completed cost nothing.
    std::vector<uint64_t> incompleteFileIds(Direction direction, uint64_t transferId);
    // Files under the folder (at any depth) not yet completed, counted up to
    // `most` (an index range: a count of 1 reads one row).
    uint64_t incompleteFilesUnder(Direction direction, uint64_t transferId,
                                  const std::string& folderPath,
                                  uint64_t most = std::numeric_limits<uint64_t>::max());

private:
    Database& db_;
};

}  // namespace plimo::store
