#pragma once

#include <QString>

#include "shared/network/mdns_facility.h"
#include "shared/network/peer_discovery_types.h"

// The instance-name prefix of every advertised peer.
inline constexpr char16_t kPeerInstancePrefix[] = u"plimo-";
// TXT values longer than this are not peer ids.
inline constexpr qsizetype kMaxPeerIdLength = 128;

// A DNS label, and so an instance name, holds at most this many bytes.
inline constexpr qsizetype kMaxInstanceNameBytes = 63;

// "plimo-" + the peer id, cut at a character boundary to fit one DNS label
// (the TXT attributes always carry the whole id).
QString advertisedInstanceName(const QString& peerId);

// The peer id of a found service: the first usable TXT value of "peer_id",
// "pid", "peerId", else what follows the prefix in the instance name, else "".
// TXT values that are not UTF-8 or far too long are logged and skipped.
QString extractPeerId(const MdnsServiceRecord& record);
QString extractPeerIdFromServiceName(const QString& name);

DiscoveredPeerService toDiscoveredPeerService(const MdnsServiceRecord& record);
