// This device, its settings, the device table, peers and clipboard text.
#include "dispatch/handlers.h"
#include "dispatch/request_error.h"
#include "net/peer_text.h"
#include "util/folder_check.h"

namespace plimo::dispatch {

namespace entity = core2app_entity;

namespace {

// Counted in bytes of the trimmed name, not characters, so a name of multi-byte UTF-8 characters
// reaches the limit sooner.
constexpr size_t kMaxDeviceNameBytes = 256;
// 1u << 20 is 1,048,576 bytes of clipboard text.
constexpr size_t kMaxClipboardBytes = 1u << 20;

// Builds the entity sent to the application from a stored device row: the id is copied as is, the
// text fields pass through peerText, and the connected flag picks one of the two connection
// statuses.
entity::DeviceInfo toDeviceInfo(const store::DeviceRow& row) {
    entity::DeviceInfo info;
    info.set_deviceid(row.deviceId);
    // Rows stored by earlier versions may hold texts cut inside a character.
    info.set_devicename(net::peerText(row.deviceName));
    info.set_username(net::peerText(row.userName));
    info.set_deviceplatform(static_cast<entity::DevicePlatform>(row.platform));
    info.set_appversion(net::peerText(row.appVersion));
    info.set_connectionstatus(row.connected ? entity::CONNECTION_STATUS_CONNECTED
                                            : entity::CONNECTION_STATUS_DISCONNECTED);
    info.set_lastconnectedtime(static_cast<uint64_t>(row.lastConnectedMs));
    return info;
}

// The description of this device that the running network is given after its name changes; only
// the name and platform are filled.
net::LocalDevice localDevice(const CoreContext& context) {
    net::LocalDevice device;
    device.deviceName = context.deviceName;
    device.platform = context.platform;
    return device;
}

}  // namespace

core2app::Response_GetLocalDeviceInfo getLocalDeviceInfo(CoreContext& context) {
    core2app::Response_GetLocalDeviceInfo reply;
    auto* info = reply.mutable_deviceinfo();
    info->set_deviceid(context.identity.deviceId);
    info->set_devicename(context.deviceName);
    info->set_deviceplatform(static_cast<entity::DevicePlatform>(context.platform));
    return reply;
}

core2app::Response_GetAppSetting getAppSetting(CoreContext& context) {
    core2app::Response_GetAppSetting reply;
    reply.mutable_appsetting()->set_downloadpath(context.downloadPath);
    return reply;
}

// Checks run before anything is written: an input of "  Desk  " is trimmed to "Desk", then saved
// to settings, put into the context, and passed to the network when it is started.
void updateDeviceInfo(CoreContext& context, const core2app::Request_UpdateDeviceInfo& request) {
    const std::string name = util::trimmed(request.devicename());
    if (name.empty()) {
        paramError("deviceName is required");
    }
    if (name.size() > kMaxDeviceNameBytes) {
        paramError("deviceName is longer than " + std::to_string(kMaxDeviceNameBytes) + " bytes");
    }
    context.settings.set(store::setting_keys::kDeviceName, name);
    context.deviceName = name;
    if (context.network) {
        context.network->setLocalDevice(localDevice(context));
    }
}

// Unlike the device name, the path is not trimmed; it must name a writable folder before it is
// saved and handed to the network.
void updateAppSetting(CoreContext& context, const core2app::Request_UpdateAppSetting& request) {
    const std::string& path = request.downloadpath();
    if (path.empty()) {
        paramError("downloadPath is required");
    }
    if (auto problem = util::writableFolderProblem(path)) {
        paramError("download folder " + path + " is not usable: " + *problem);
    }
    context.settings.set(store::setting_keys::kDownloadPath, path);
    context.downloadPath = path;
    if (context.network) {
        context.network->setDownloadDir(path);
    }
}

// When listenError is empty and listening is unset, the reply carries the peer id with no
// addresses and no port.
core2app::Response_GetLocalPeerInfo getLocalPeerInfo(CoreContext& context) {
    if (!context.listenError.empty()) {
        // A port of 0 would be advertised to peers as if it were real.
        throw RequestError(core2app::SYSTEM_ERROR,
                           "the core is not listening: " + context.listenError,
                           net::Refusal::PortUnavailable);
    }
    core2app::Response_GetLocalPeerInfo reply;
    reply.set_peerid(context.identity.peerId);
    if (context.listening) {
        for (const auto& address : context.listening->addrs) {
            reply.add_addrs(address);
        }
        reply.set_listenport(context.listening->port);
    }
    return reply;
}

// Each row that devices.list returns for the homeVisibleOnly flag becomes one DeviceInfo, in the
// order listed.
core2app::Response_GetAllDeviceInfos getAllDeviceInfos(
    CoreContext& context, const core2app::Request_GetAllDeviceInfos& request) {
    core2app::Response_GetAllDeviceInfos reply;
    for (const auto& row : context.devices.list(request.homevisibleonly())) {
        *reply.add_deviceinfos() = toDeviceInfo(row);
    }
    return reply;
}

// Builds the address list from the trimmed ipList entries, dropping blank ones, with the trimmed
// host appended last; ipList {" a ", ""} and host "b" give {"a", "b"}. Own peer id and a stopped
// network are checked only after the inputs.
void connectPeerByLan(CoreContext& context, const core2app::Request_ConnectPeerByLan& request) {
    const std::string peerId = util::trimmed(request.remotepeerid());
    if (peerId.empty()) {
        paramError("remotePeerId is required");
    }
    // Limiting the port to 1..65535 keeps the uint16_t cast below lossless.
    if (request.port() == 0 || request.port() > 65535) {
        paramError("port " + std::to_string(request.port()) + " is not a valid port");
    }
    std::vector<std::string> addresses;
    for (const auto& ip : request.iplist()) {
        const std::string address = util::trimmed(ip);
        if (!address.empty()) {
            addresses.push_back(address);
        }
    }
    const std::string host = util::trimmed(request.host());
    if (!host.empty()) {
        addresses.push_back(host);
    }
    if (addresses.empty()) {
        paramError("ipList or host is required");
    }
    if (peerId == context.identity.peerId) {
        paramError("remotePeerId is this device's own peer id");
    }
    if (!context.network || !context.listening) {
        systemError("the network is not started");
    }
    context.network->connectPeer(peerId, addresses, static_cast<uint16_t>(request.port()));
}

// Only a device found in the table and not connected is passed to devices.hide.
void deleteDevice(CoreContext& context, const core2app::Request_DeleteDevice& request) {
    if (request.deviceid().empty()) {
        paramError("deviceId is required");
    }
    const auto device = context.devices.find(request.deviceid());
    if (!device) {
        paramError("unknown device " + request.deviceid());
    }
    if (device->connected) {
        paramError("device " + request.deviceid() +
                   " is connected; only offline devices can be deleted");
    }
    context.devices.hide(device->deviceId);
}

// The text's byte size is checked before the device lookup; the text goes to the device's peerId,
// and a failed send is reported with the device id in the message.
void sendClipboardText(CoreContext& context, const core2app::Request_SendClipboardText& request) {
    if (request.destdeviceid().empty()) {
        paramError("destDeviceId is required");
    }
    if (request.text().size() > kMaxClipboardBytes) {
        paramError("text is longer than " + std::to_string(kMaxClipboardBytes) + " bytes");
    }
    const auto device = context.devices.find(request.destdeviceid());
    if (!device) {
        paramError("unknown device " + request.destdeviceid());
    }
    if (!context.network) {
        systemError("the network is not started");
    }
    // The failure message names the destination device by its deviceId.
    throwIfFailed(context.network->sendClipboardText(device->peerId, request.text()),
                  "cannot send clipboard text to " + device->deviceId);
}

}  // namespace plimo::dispatch
