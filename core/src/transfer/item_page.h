// One page of a transfer's listed items (a folder's children, or the top
// level's items of one kind) with where their files lie on this device. A
// page reads the rows it shows and a few index entries per folder on it,
// whatever the size of the transfer.
#pragma once

#include <cstdint>
#include <string>

#include "core2app/ffi.pb.h"
#include "store/record_store.h"

namespace plimo::transfer {

struct ItemPageQuery {
    std::string parentPath;  // "" for the top level
    int32_t nodeType = 0;    // 0 lists every kind
    uint32_t offset = 0;
    uint32_t pageSize = 0;
};

// Fills the items and the page's place; the record's own fields are the caller's.
void fillItemPage(store::RecordStore& records, const store::RecordRow& row,
                  const ItemPageQuery& query, core2app::Response_PageTransferItems& reply);

}  // namespace plimo::transfer
