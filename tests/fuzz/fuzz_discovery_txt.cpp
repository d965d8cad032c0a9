// Parses a TXT record and an instance name as a discovered service carries
// them, then reads the peer id out of them as discovery does.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>

#include "common/logger/message_handler.h"
#include "shared/network/dns_sd/dns_sd_resolution.h"
#include "shared/network/mdns_peer_service.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Application log lines are checked here instead of written: one line each, so a name from
// the network never starts a line of its own.
void checkLogLine(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr && std::strcmp(context.category, "plimo.app") == 0) {
        require(!message.contains(QLatin1Char('\n')) && !message.contains(QLatin1Char('\r')));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string name = input.ConsumeRandomLengthString(300);
    const std::vector<uint8_t> txt = input.ConsumeRemainingBytes<uint8_t>();
    const uint16_t txtLength = static_cast<uint16_t>(std::min<size_t>(txt.size(), 0xffff));

    MdnsServiceRecord record;
    record.name = QString::fromUtf8(name);
    record.type = QStringLiteral("_plimo-core._tcp");
    record.hostAddresses = {QStringLiteral(" 10.0.0.1 "), QString(), QStringLiteral("10.0.0.1")};
    record.attributes = parseTxtRecord(txt.empty() ? nullptr : txt.data(), txtLength);

    static const bool checking = [] {
        installMessageHandler();
        qInstallMessageHandler(&checkLogLine);
        return true;
    }();
    require(checking);
    const DiscoveredPeerService service = toDiscoveredPeerService(record);
    require(service.peerId == service.peerId.trimmed());
    require(service.peerId.size() <= std::max<qsizetype>(kMaxPeerIdLength, record.name.size()));
    require(service.ips == QStringList{QStringLiteral("10.0.0.1")});

    const QString fromName = extractPeerIdFromServiceName(record.name);
    require(fromName == fromName.trimmed());
    // What this device advertises fits one DNS label and reads back as its id
    // whenever the id fits whole.
    const QString advertised = advertisedInstanceName(fromName);
    require(advertised.toUtf8().size() <= kMaxInstanceNameBytes);
    require(advertised.startsWith(QString::fromUtf16(kPeerInstancePrefix)));
    if (QString::fromUtf16(kPeerInstancePrefix).size() + fromName.toUtf8().size() <=
            kMaxInstanceNameBytes &&
        !fromName.contains(QStringLiteral(" ("))) {
        require(extractPeerIdFromServiceName(advertised) == fromName);
    }
    return 0;
}
