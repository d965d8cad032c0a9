#pragma once

#include <QString>

#include "shared/network/discovery_log.h"
#include "shared/network/mdns_facility.h"
#include "shared/network/peer_discovery_types.h"

// The instance-name prefix of every advertised peer.
inline constexpr char16_t kPeerInstancePrefix[] = u"plimo-";
// TXT values longer than this are not peer ids.
inline constexpr qsizetype kMaxPeerIdLength = 128;

// The peer id of a found service: the first usable TXT value of "peer_id",
// "pid", "peerId", else what follows the prefix in the instance name, else "".
// TXT values that are not UTF-8 or far too long are logged and skipped.
QString extractPeerId(const MdnsServiceRecord& record, const DiscoveryLog& log = {});
QString extractPeerIdFromServiceName(const QString& name);

DiscoveredPeerService toDiscoveredPeerService(const MdnsServiceRecord& record,
                                              const DiscoveryLog& log = {});
