// The writing side of a receive: whole small files created and written on
// writer strands (a folder's files on one: creating files in a folder takes
// the folder's lock), and the writes of a large file's frames. Plain
// functions and the writers' state; the receive sink decides what goes where.
#pragma once

#include <fcntl.h>

#include <asio.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "net/open_folder.h"

namespace plimo::net {

// One writer strand. Its folder, and the names it picked for verified files
// not renamed yet (a folder's names are picked and renamed on one writer),
// are used on its strand only.
struct ReceiveWriter {
    explicit ReceiveWriter(asio::io_context& io) : strand(asio::make_strand(io)) {}
    asio::strand<asio::io_context::executor_type> strand;
    OpenFolder folder;
    std::unordered_set<std::string> picked;
};
using ReceiveWriters = std::vector<std::unique_ptr<ReceiveWriter>>;

// Writes all of `data` at `offset` in pieces the page cache takes well;
// false with errno set.
bool writeAll(int fd, const uint8_t* data, size_t size, uint64_t offset);

// A partial file just created, and where: `name` within the folder `at`.
struct CreatedPartial {
    int fd = -1;  // -1 with errno set when it could not be created
    int at = AT_FDCWD;
    std::string_view name;  // within the path it was made from
};

// Creates the partial file at `path` afresh: within `folder` (kept open from
// one file of `dir` to the next) when it holds `dir`. The name made refers to
// `path`, which must stay.
CreatedPartial createPartialFile(OpenFolder& folder, const std::string& dir,
                                 const std::string& path);

// Creates, writes and closes the partial file `path` of a whole file (the
// batch's sync writes it back). "" or why it could not (it is removed then).
std::string writeWholeFile(ReceiveWriter& writer, const std::string& dir, const std::string& path,
                           const uint8_t* data, size_t size);

}  // namespace plimo::net
