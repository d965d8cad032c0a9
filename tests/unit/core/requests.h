// Small builders of request envelopes for the core tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core2app/ffi.pb.h"

namespace plimo::tests::req {

// Returns a request whose oneof case is set to the given getter with an empty message. Any other
// case falls to default and returns a request with no case set.
inline core2app::FFIRequest empty(core2app::FFIRequest::RequestCase which) {
    core2app::FFIRequest request;
    switch (which) {
        case core2app::FFIRequest::kGetLocalDeviceInfo:
            // Calling the mutable_ accessor alone is enough to set the oneof case, even though no
            // field is filled.
            request.mutable_getlocaldeviceinfo();
            break;
        case core2app::FFIRequest::kGetLocalAppSetting:
            request.mutable_getlocalappsetting();
            break;
        case core2app::FFIRequest::kGetAppSetting:
            request.mutable_getappsetting();
            break;
        case core2app::FFIRequest::kGetLocalPeerInfo:
            request.mutable_getlocalpeerinfo();
            break;
        default:
            break;
    }
    return request;
}

inline core2app::FFIRequest devices(bool homeVisibleOnly) {
    core2app::FFIRequest request;
    request.mutable_getalldeviceinfos()->set_homevisibleonly(homeVisibleOnly);
    return request;
}

// Builds a send request to one device. All files are added first, then all folders, each as a
// wait-send item of the matching type with an absolute path.
inline core2app::FFIRequest sendItems(const std::string& deviceId,
                                      const std::vector<std::string>& files,
                                      const std::vector<std::string>& folders = {}) {
    core2app::FFIRequest request;
    auto* send = request.mutable_sendfile();
    send->set_destdeviceid(deviceId);
    send->set_protocolversion(2);
    for (const auto& path : files) {
        auto* item = send->add_waitsenditems();
        item->set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_FILE);
        item->mutable_file()->set_absolutefilepath(path);
    }
    for (const auto& path : folders) {
        auto* item = send->add_waitsenditems();
        item->set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_DIRECTORY);
        item->mutable_directory()->set_absolutedirectorypath(path);
    }
    return request;
}

inline core2app::FFIRequest getSend(uint64_t id) {
    core2app::FFIRequest request;
    request.mutable_getsendrecord()->set_transferid(id);
    return request;
}

inline core2app::FFIRequest getReceive(uint64_t id) {
    core2app::FFIRequest request;
    request.mutable_getreceiverecord()->set_transferid(id);
    return request;
}

inline core2app::FFIRequest accept(uint64_t id) {
    core2app::FFIRequest request;
    request.mutable_acceptreceivefile()->set_transferid(id);
    return request;
}

// Builds a page request for one transfer's items in a category under a parent relative path.
// Defaults are offset 0 and page size 50, with the parent left empty.
inline core2app::FFIRequest items(uint64_t id, core2app::TransferContentCategory category,
                                  const std::string& parent = {}, uint32_t offset = 0,
                                  uint32_t pageSize = 50) {
    core2app::FFIRequest request;
    auto* page = request.mutable_pagetransferitems();
    page->set_transferid(id);
    page->set_category(category);
    page->set_parentrelativepath(parent);
    page->set_offset(offset);
    page->set_pagesize(pageSize);
    return request;
}

// Builds a page request for received records, starting at the cursor, with the page size fixed at
// 20.
inline core2app::FFIRequest pageReceived(uint64_t cursor) {
    core2app::FFIRequest request;
    request.mutable_pagepullreceiverecords()->set_cursor(cursor);
    // The second mutable_ call returns the same submessage, so the cursor set above is kept.
    request.mutable_pagepullreceiverecords()->set_pagesize(20);
    return request;
}

}  // namespace plimo::tests::req
