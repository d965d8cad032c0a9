// Writes the seed corpora of the fuzz targets from real messages: requests as
// the application sends them, replies and events as the core posts them,
// peer frame streams as a peer sends them, and the files and records the
// other targets read. Usage: fuzz_make_seeds <corpus folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"
#include "fuzz/fuzz_peer.h"
#include "net/chunked_digest.h"
#include "net/frame_codec.h"
#include "net/identity.h"
#include "net/peer_network.h"
#include "peer.pb.h"

namespace {

namespace fs = std::filesystem;
using namespace plimo;

// Root of the corpus, set by main from its one argument before any seed function runs; every seed
// lands in a folder below it named after its fuzz target.
fs::path corpus;

// Writes one seed file at corpus/target/name and creates the target folder the first time that
// target is used. The stream truncates, so running the tool again over the same folder replaces
// seeds of the same name instead of appending to them.
void put(const std::string& target, const std::string& name, const std::string& bytes) {
    const fs::path dir = corpus / target;
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

// ---- the core's request entry

void requestSeeds() {
    // Takes the request by value, so the request id lands only on the copy and `r` stays free of
    // it. The id is "req-" plus the seed name, e.g. "req-send_file".
    auto put1 = [](const std::string& name, core2app::FFIRequest request) {
        request.set_requestid("req-" + name);
        put("fuzz_core_request", name, request.SerializeAsString());
    };
    core2app::FFIRequest r;
    r.mutable_getlocaldeviceinfo();
    put1("get_local_device_info", r);
    // Cleared between seeds so that no field of the previous request is carried into the next one.
    r.Clear();
    r.mutable_getappsetting();
    put1("get_app_setting", r);
    r.Clear();
    r.mutable_updatedeviceinfo()->set_devicename("Living room PC");
    r.mutable_updatedeviceinfo()->set_username("Ann");
    put1("update_device_info", r);
    r.Clear();
    r.mutable_updateappsetting()->set_downloadpath("/tmp/plimo-fuzz-core-AAAAAA/downloads/x");
    put1("update_app_setting", r);
    r.Clear();
    r.mutable_getlocalpeerinfo();
    put1("get_local_peer_info", r);
    r.Clear();
    r.mutable_getalldeviceinfos()->set_homevisibleonly(true);
    put1("get_all_device_infos", r);
    r.Clear();
    // Points into `r`'s connect message and stays valid only until the next `r.Clear()`.
    auto* connect = r.mutable_connectpeerbylan();
    connect->set_remotepeerid(fuzz::kFuzzPeerId);
    connect->set_port(40123);
    connect->add_iplist("192.168.1.20");
    connect->set_host("laptop.local");
    put1("connect_peer_by_lan", r);
    r.Clear();
    r.mutable_deletedevice()->set_deviceid("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    put1("delete_device", r);
    r.Clear();
    auto* send = r.mutable_sendfile();
    send->set_destdeviceid("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    send->add_waitsenditems()->mutable_file()->set_absolutefilepath("/etc/hostname");
    put1("send_file", r);
    r.Clear();
    // Requests about a received transfer use 9 and those about a sent one use 7, the same numbers
    // as kIncomingTransferId and kOfferedTransferId in fuzz_peer.h.
    r.mutable_acceptreceivefile()->set_transferid(9);
    put1("accept_receive_file", r);
    r.Clear();
    r.mutable_rejectreceivefile()->set_transferid(9);
    put1("reject_receive_file", r);
    r.Clear();
    r.mutable_cancelsendfile()->set_transferid(7);
    put1("cancel_send_file", r);
    r.Clear();
    r.mutable_pausereceivefile()->set_transferid(9);
    put1("pause_receive_file", r);
    r.Clear();
    r.mutable_resumesendfile()->set_transferid(7);
    put1("resume_send_file", r);
    r.Clear();
    r.mutable_deletereceiverecord()->set_transferid(9);
    put1("delete_receive_record", r);
    r.Clear();
    r.mutable_pagepullreceiverecords()->set_pagesize(20);
    put1("page_pull_receive_records", r);
    r.Clear();
    r.mutable_pagepullsentrecords()->set_cursor(5);
    r.mutable_pagepullsentrecords()->set_pagesize(20);
    put1("page_pull_sent_records", r);
    r.Clear();
    r.mutable_batchgetreceiverecords()->add_transferids(9);
    put1("batch_get_receive_records", r);
    r.Clear();
    r.mutable_getsendrecord()->set_transferid(7);
    put1("get_send_record", r);
    r.Clear();
    r.mutable_bindtransferpreview()->set_transferid(7);
    r.mutable_bindtransferpreview()->set_fileid(1);
    r.mutable_bindtransferpreview()->set_previewpath("/tmp/preview.jpg");
    put1("bind_transfer_preview", r);
    r.Clear();
    r.mutable_pagetransferitems()->set_transferid(9);
    put1("page_transfer_items", r);
    r.Clear();
    // Mixes ASCII with multi-byte UTF-8, so the request parser sees a non-ASCII string field.
    r.mutable_sendclipboardtext()->set_text("hello \xe4\xbd\xa0\xe5\xa5\xbd");
    put1("send_clipboard_text", r);
}

// ---- blocks posted to the application's ports (payloads; the target adds the length)

void portSeeds() {
    // Only the serialised payload is stored; fuzz_port_block writes the four length bytes in front
    // of it itself.
    core2app::FFIResponse reply;
    reply.set_requestid("req-7");
    reply.mutable_getlocalpeerinfo()->set_peerid(fuzz::kFuzzPeerId);
    reply.mutable_getlocalpeerinfo()->add_addrs("192.168.1.20");
    reply.mutable_getlocalpeerinfo()->set_listenport(40123);
    put("fuzz_port_block", "reply_local_peer_info", reply.SerializeAsString());
    reply.Clear();
    reply.set_requestid("req-8");
    auto* device = reply.mutable_getalldeviceinfos()->add_deviceinfos();
    device->set_deviceid("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
    device->set_devicename("Ann's phone");
    device->set_appversion("1.2.0");
    put("fuzz_port_block", "reply_all_devices", reply.SerializeAsString());
    reply.Clear();
    reply.set_requestid("req-9");
    // A reply whose metadata carries an error code and text, so the error path of the reply
    // decoder has a seed as well.
    reply.mutable_metadata()->set_errcode(core2app::PARAM_ERROR);
    reply.mutable_metadata()->set_errinfo("unknown receive transfer 9");
    put("fuzz_port_block", "reply_error", reply.SerializeAsString());

    // Events follow the replies under the same target, because fuzz_port_block decodes every block
    // both as a reply and as an event.
    core2app::Event event;
    event.set_eventid("ev-1");
    event.set_eventtype(core2app::EVENT_TYPE_FIREANDFORGET);
    event.mutable_clipboardtextreceived()->set_sourcedeviceid("0f1e2d3c");
    event.mutable_clipboardtextreceived()->set_sourcedevicename("Ann's phone");
    event.mutable_clipboardtextreceived()->set_text("see you at 6");
    put("fuzz_port_block", "event_clipboard", event.SerializeAsString());
    event.Clear();
    event.set_eventid("ev-2");
    event.mutable_logmessage()->set_message("core started");
    event.mutable_logmessage()->set_caller("core");
    put("fuzz_port_block", "event_log", event.SerializeAsString());
    event.Clear();
    event.set_eventid("ev-3");
    event.mutable_receivedrecordchanged()->set_transferid(9);
    put("fuzz_port_block", "event_received_record_changed", event.SerializeAsString());
}

// ---- a peer's byte stream

std::string frame(const peer::Frame& f) {
    // The encoded bytes already start with the length prefix, so the streams below are simple
    // concatenations of these strings.
    const net::Bytes bytes = net::encodeMessage(f);
    return std::string(bytes.begin(), bytes.end());
}

// Uses kFuzzPeerId and the device id derived from it, so the requirePeer check in fuzz_peer_frames
// passes for these seeds.
std::string hello() {
    peer::Frame f;
    auto* h = f.mutable_hello();
    h->set_protocolversion(net::kPeerProtocolVersion);
    h->set_peerid(fuzz::kFuzzPeerId);
    h->set_deviceid(net::deviceIdOfPeerId(fuzz::kFuzzPeerId));
    h->set_devicename("Ann's phone");
    h->set_username("Ann");
    h->set_platform(2);
    h->set_appversion("1.2.0");
    h->add_addrs("192.168.1.20");
    h->set_listenport(40123);
    return frame(f);
}

// Builds one data frame by hand. A non-null digest marks the frame as the last of its file, and
// the header size depends on that flag. The buffer is length prefix plus header plus payload;
// writeDataFrameHeader fills the prefix and header, and the payload is copied in after them.
std::string dataFrame(uint64_t transferId, uint64_t fileId, uint64_t offset, uint32_t run,
                      const std::string& bytes, const net::FileDigest* digest) {
    net::DataHeader header;
    header.transferId = transferId;
    header.fileId = fileId;
    header.offset = offset;
    header.run = run;
    header.last = digest != nullptr;
    if (digest) {
        header.digest = *digest;
    }
    const size_t headerSize = net::dataHeaderSize(header.last);
    std::string out(net::kLengthSize + headerSize + bytes.size(), '\0');
    net::writeDataFrameHeader(reinterpret_cast<uint8_t*>(out.data()), header, bytes.size());
    out.replace(net::kLengthSize + headerSize, bytes.size(), bytes);
    return out;
}

// Kind 1 is a single file named after that file and kind 2 is a folder. A folder offer also lists
// the folder and folder/sub, and its files sit in sub. File ids count up from 1 in the order
// given, the same numbering filesData uses.
peer::Frame offer(const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& folder) {
    peer::Frame f;
    auto* o = f.mutable_offer();
    o->set_transferid(fuzz::kIncomingTransferId);
    o->set_protocolversion(net::kPeerProtocolVersion);
    o->set_sendertimestampms(1700000000000);
    auto* item = o->add_items();
    item->set_kind(folder.empty() ? 1 : 2);
    item->set_name(folder.empty() ? files.front().first : folder);
    if (!folder.empty()) {
        auto* d = o->add_directories();
        d->set_relativepath(folder);
        d = o->add_directories();
        d->set_relativepath(folder + "/sub");
    }
    uint64_t id = 1;
    for (const auto& [name, content] : files) {
        auto* file = o->add_files();
        file->set_fileid(id++);
        file->set_relativepath(folder.empty() ? name : folder + "/sub/" + name);
        file->set_size(content.size());
        file->set_modifiedunixnano(1700000000000000000);
        file->set_mimetype("text/plain");
    }
    return f;
}

// The files of an offer, sent whole in run 1, the last frame of each with its digest.
std::string filesData(const std::vector<std::pair<std::string, std::string>>& files,
                      size_t frameSize) {
    std::string out;
    uint64_t id = 1;
    for (const auto& [name, content] : files) {
        const auto digest = net::ChunkedDigest::of(content.data(), content.size());
        // The `at == 0` test gives an empty file one frame too. For "" the first pass already has
        // last true, so a single empty frame carries the digest. For 200000 bytes in 65536-byte
        // frames the offsets are 0, 65536, 131072 and 196608, and the last of these holds the
        // digest.
        for (size_t at = 0; at < content.size() || at == 0; at += frameSize) {
            const bool last = at + frameSize >= content.size();
            out += dataFrame(fuzz::kIncomingTransferId, id, at, 1, content.substr(at, frameSize),
                             last ? &digest : nullptr);
            if (last) {
                break;
            }
        }
        ++id;
    }
    return out;
}

void peerSeeds() {
    const std::string target = "fuzz_peer_frames";
    put(target, "hello", hello());
    std::string big(4, '\0');
    // Only 10 bytes follow the prefix, far fewer than the length it claims.
    big[1] = 1;  // 64 KiB + 0 bytes: over the hello limit
    big[2] = 0;
    big += std::string(10, 'x');
    put(target, "hello_too_large", big);

    const std::vector<std::pair<std::string, std::string>> one{{"notes.txt", "hello, world\n"}};
    put(target, "receive_small_file", hello() + frame(offer(one, "")) + filesData(one, 1 << 20));

    // Each byte is the low eight bits of i*7, so the content is not one repeated byte.
    std::string large(200000, '\0');
    for (size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 7);
    }
    const std::vector<std::pair<std::string, std::string>> folder{
        {"a.bin", large}, {"b.txt", "second file"}, {"empty.txt", ""}};
    put(target, "receive_folder",
        hello() + frame(offer(folder, "photos")) + filesData(folder, 65536));

    // The frames of a file out of order, then with a digest that does not match.
    std::vector<std::string> frames;
    const auto digest = net::ChunkedDigest::of(large.data(), large.size());
    // Same split as filesData: four frames for 200000 bytes, with the digest on frames[3].
    for (size_t at = 0; at < large.size(); at += 65536) {
        const bool last = at + 65536 >= large.size();
        frames.push_back(dataFrame(fuzz::kIncomingTransferId, 1, at, 1, large.substr(at, 65536),
                                   last ? &digest : nullptr));
    }
    const std::vector<std::pair<std::string, std::string>> single{{"a.bin", large}};
    put(target, "receive_out_of_order",
        hello() + frame(offer(single, "")) + frames[2] + frames[0] + frames[3] + frames[1]);
    // The last byte of a frame is payload, since the header comes before it. Flipping its low bit
    // makes the file's bytes disagree with the digest the frame carries.
    std::string corrupt = frames.back();
    corrupt[corrupt.size() - 1] ^= 1;
    put(target, "receive_corrupted",
        hello() + frame(offer(single, "")) + frames[0] + frames[1] + frames[2] + corrupt);

    // A data lane: a hello that names lane 1, then data only.
    peer::Frame laneHello;
    // Reparses the encoded hello, skipping the length prefix and the one byte that comes before
    // the protobuf, then marks it as lane 1. If parsing fails, no lane seed is written.
    if (laneHello.ParseFromArray(hello().data() + net::kLengthSize + 1,
                                 static_cast<int>(hello().size() - net::kLengthSize - 1))) {
        laneHello.mutable_hello()->set_lane(1);
        put(target, "lane", frame(laneHello) + frames[0]);
    }

    // The core sends its own offer (kOfferedTransferId); the peer asks for it,
    // confirms files and completes, or steers it.
    peer::Frame resume;
    // Asks for the core's own offer from run 1 onward. Together with filesdone for file 1 and
    // COMPLETE, this walks the send side to its end.
    resume.mutable_resumefrom()->set_transferid(fuzz::kOfferedTransferId);
    resume.mutable_resumefrom()->set_run(1);
    peer::Frame done;
    done.mutable_filesdone()->set_transferid(fuzz::kOfferedTransferId);
    done.mutable_filesdone()->add_fileids(1);
    peer::Frame complete;
    complete.mutable_control()->set_transferid(fuzz::kOfferedTransferId);
    complete.mutable_control()->set_action(peer::Control::COMPLETE);
    put(target, "send_accepted", hello() + frame(resume) + frame(done) + frame(complete));

    std::string controls = hello() + frame(offer(one, ""));
    // The controls name the incoming transfer 9 that the offer just before them opens, so pause,
    // resume and cancel reach an existing transfer.
    for (auto action : {peer::Control::PAUSE, peer::Control::RESUME, peer::Control::CANCEL}) {
        peer::Frame c;
        c.mutable_control()->set_transferid(fuzz::kIncomingTransferId);
        c.mutable_control()->set_action(action);
        c.mutable_control()->set_cancelreason(1);
        controls += frame(c);
    }
    put(target, "receive_controls", controls);

    // Both of these frames name the core's offered transfer 7, which the fuzzer sends to the peer
    // once it connects.
    peer::Frame fail;
    fail.mutable_control()->set_transferid(fuzz::kOfferedTransferId);
    fail.mutable_control()->set_action(peer::Control::FAIL);
    fail.mutable_control()->set_failreason(3);
    fail.mutable_control()->set_detail("disk full");
    peer::Frame refused;
    refused.mutable_offerrefused()->set_transferid(fuzz::kOfferedTransferId);
    refused.mutable_offerrefused()->set_reason("too many pending offers");
    put(target, "send_failed", hello() + frame(fail));
    put(target, "send_refused", hello() + frame(refused));

    peer::Frame update;
    update.mutable_deviceupdate()->set_devicename("Ann's new phone");
    update.mutable_deviceupdate()->set_appversion("1.3.0");
    peer::Frame clip;
    clip.mutable_clipboard()->set_text("see you at 6");
    peer::Frame ping;
    ping.mutable_ping();
    peer::Frame preview;
    preview.mutable_preview()->set_transferid(fuzz::kIncomingTransferId);
    preview.mutable_preview()->set_fileid(1);
    preview.mutable_preview()->set_image(std::string("\x89PNG\r\n\x1a\n", 8) + "....");
    // One seed per kind of stand-alone message, each after the hello so the connection is already
    // established.
    put(target, "messages",
        hello() + frame(update) + frame(clip) + frame(ping) + frame(offer(one, "")) +
            frame(preview));
}

// ---- the other targets' inputs

void fileSeeds() {
    // Seeds cover a usable file, a newer version, a file without entries, broken JSON and an empty
    // file, so both the keep path and the set-aside path have inputs.
    put("fuzz_state_box", "usable",
        R"({"version": 1, "entries": {"theme": {"mode": "dark"}, "send": {"recent": [1, 2]}}})");
    put("fuzz_state_box", "newer", R"({"version": 2, "entries": {}})");
    put("fuzz_state_box", "no_entries", R"({"version": 1})");
    put("fuzz_state_box", "not_json", "{\"version\": 1, \"entries\": {");
    put("fuzz_state_box", "empty", "");

    // FuzzedDataProvider: a string ends at a backslash followed by another character.
    auto txt = [](std::initializer_list<std::string> items) {
        std::string out;
        for (const auto& item : items) {
            out += static_cast<char>(item.size());
            out += item;
        }
        return out;
    };
    // The backslash pair ends the string that ConsumeRandomLengthString reads as the instance
    // name. The bytes after it become the TXT record through ConsumeRemainingBytes.
    const std::string name = "plimo-" + fuzz::kFuzzPeerId + "\\n";
    put("fuzz_discovery_txt", "peer_id", name + txt({"peer_id=" + fuzz::kFuzzPeerId, "v=4"}));
    put("fuzz_discovery_txt", "pid", name + txt({"pid=" + fuzz::kFuzzPeerId, "flag"}));
    // Nothing follows the name, so the TXT record is empty and the peer id can only come from the
    // name.
    put("fuzz_discovery_txt", "name_only", "plimo-abc (2)\\n");
    // The value is not valid UTF-8, which exercises how the TXT parser handles bad text.
    put("fuzz_discovery_txt", "not_utf8", name + txt({"peerId=\xff\xfe"}));

    // The template ends at the backslash pair. No bytes are left after it, so the argument count
    // reads as its minimum, 0.
    put("fuzz_text_template", "plain", "Sent {count} files to {device}\\n");
    // Repeats a name and adds an unknown placeholder, one starting with a digit and an unclosed
    // brace.
    put("fuzz_text_template", "repeated", "{name} and {name} {unknown} {0bad} {\\n");
}

}  // namespace

// Exits with 2 and a usage line unless exactly one folder is given. Each seed function writes only
// its own targets' folders.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    corpus = argv[1];
    requestSeeds();
    portSeeds();
    peerSeeds();
    fileSeeds();
    return 0;
}
