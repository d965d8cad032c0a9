#include "shared/network/dns_sd/dns_sd_facility.h"

#include <QtGlobal>

#include "shared/network/dns_sd/dns_sd_advertisement.h"
#include "shared/network/dns_sd/dns_sd_browser.h"

namespace {

template <class T>
struct LaterDeleter {
    void operator()(T* object) const { object->deleteLater(); }
};

}  // namespace

DnsSdFacility::DnsSdFacility() {
    // avahi's compatibility layer prints a warning on first use unless told not to.
    qputenv("AVAHI_COMPAT_NOWARN", "1");
}

std::shared_ptr<MdnsAdvertisement> DnsSdFacility::createAdvertisement(MdnsServiceRecord record) {
    // Released with deleteLater: replies may still be queued for it.
    return std::shared_ptr<DnsSdAdvertisement>(new DnsSdAdvertisement(std::move(record)),
                                               LaterDeleter<DnsSdAdvertisement>{});
}

std::shared_ptr<MdnsBrowser> DnsSdFacility::createBrowser(QString type) {
    return std::shared_ptr<DnsSdBrowser>(new DnsSdBrowser(std::move(type)),
                                         LaterDeleter<DnsSdBrowser>{});
}
