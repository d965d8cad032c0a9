#pragma once

#include "monitoring/discovery_rum_reporter.h"
#include "shared/network/network_connectivity_kind.h"
#include "shared/network/network_discovery_event.h"

// A discovery event as the telemetry reporter reads it.
DiscoveryRumEvent toDiscoveryRumEvent(const NetworkDiscoveryEvent& event);

// Connection kinds by their bare names ("wifi", "ethernet", ...).
QStringList connectivityKindNames(const QList<NetworkConnectivityKind>& kinds);
