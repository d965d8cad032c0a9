/*
 * Checks two static helpers of ReceiveRecordHelper: the text shown for a byte count, and the total
 * size and top-level item count read from a ReceiveRecord protobuf.
 */
#include <gtest/gtest.h>

#include "core2app/entity/record.pb.h"
#include "media/preview/receive_record_helper.h"

using namespace core2app_entity;

namespace {

TEST(ReceiveRecordHelper, SizeTextsUseUnitsOf1024WithOneDecimal) {
    const std::vector<std::pair<int64_t, const char16_t*>> cases = {
        {0, u"0 B"},
        {1023, u"1023 B"},
        {1024, u"1.0 KB"},
        {1536, u"1.5 KB"},
        {1048575, u"1024.0 KB"},
        {1048576, u"1.0 MB"},
        {1073741823, u"1024.0 MB"},
        {1073741824, u"1.0 GB"},
        {int64_t(5) << 40, u"5120.0 GB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(ReceiveRecordHelper::formatFileSize(bytes), QString::fromUtf16(text)) << bytes;
    }
}

TEST(ReceiveRecordHelper, TotalSizeAndTopLevelCount) {
    ReceiveRecord record;
    auto* nodes = record.mutable_transferitemcontext()->mutable_transferitemnodelist();
    for (uint64_t size : {10u, 20u}) {
        auto* file = nodes->Add();
        file->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_FILE);
        file->mutable_filenode()->set_filesize(size);
    }
    auto* dir = nodes->Add();
    dir->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
    dir->mutable_dirnode()->set_totalfilesize(100);
    auto* media = nodes->Add();
    media->set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_MEDIA);
    media->mutable_mediabundle()->add_resources()->mutable_filenode()->set_filesize(1000);
    // 130 is 10 + 20 + 100, from the two files and the directory. The media node's 1000-byte
    // resource is not part of the sum.
    EXPECT_EQ(ReceiveRecordHelper::calculateTotalSize(record), 130);

    // Once totalsize is set, it wins over the node sum and comes back unchanged as an int64.
    record.set_totalsize(uint64_t(1) << 40);
    EXPECT_EQ(ReceiveRecordHelper::calculateTotalSize(record), int64_t(1) << 40);

    // The count is mediacount + filecount, 2 + 3 = 5. totalitemcount, set to 99, plays no part.
    record.set_mediacount(2);
    record.set_filecount(3);
    record.set_totalitemcount(99);
    EXPECT_EQ(ReceiveRecordHelper::calculateTopLevelItemCount(record), 5);
}

}  // namespace
