#pragma once

#include "shared/network/mdns_facility.h"

// The DNS-SD API (dns_sd.h): native on macOS, avahi's compatibility library on
// Linux, where avahi-daemon and the system D-Bus must be running.
class DnsSdFacility : public MdnsFacility {
public:
    // Turns off the library's own diagnostic printing.
    DnsSdFacility();

    std::shared_ptr<MdnsAdvertisement> createAdvertisement(MdnsServiceRecord record) override;
    std::shared_ptr<MdnsBrowser> createBrowser(QString type) override;
};
