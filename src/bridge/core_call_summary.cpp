/*
 * Renders one-line text summaries of bridge requests and responses for logs. A request summary
 * always starts with its requestId and, for four kinds, adds key=value pairs taken from the
 * matching payload. A response summary has pairs for three kinds and is otherwise empty. The kind
 * string and the payload that is set must agree, or the extra pairs are left out.
 */
#include "bridge/core_call_summary.h"

#include <QStringList>

#include "bridge/proto_enum.h"

namespace {

// QString::fromStdString reads the protobuf string as UTF-8.
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Written as words, where QString::number would give 1 or 0.
QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// True when the node's own file node has a preview path, or else when any resource of its media
// bundle has one.
bool hasPreview(const core2app_entity::TransferItemNode& node) {
    if (node.has_filenode() && !node.filenode().previewpath().empty()) {
        return true;
    }
    if (!node.has_mediabundle()) {
        return false;
    }
    for (const auto& resource : node.mediabundle().resources()) {
        if (!resource.filenode().previewpath().empty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// For a PageTransferItems request the result reads requestId=<id>, transferId=<n>, offset=<n>,
// pageSize=<n>; a kind with no match here stops after the requestId.
QString buildRequestSummary(const QString& kind, const core2app::FFIRequest& request) {
    QString summary = QStringLiteral("requestId=") + text(request.requestid());
    if (kind == u"ConnectPeerByLan" && request.has_connectpeerbylan()) {
        const auto& peer = request.connectpeerbylan();
        QStringList ips;
        for (const auto& ip : peer.iplist()) {
            ips << text(ip);
        }
        summary += QStringLiteral(", remotePeerId=") + text(peer.remotepeerid()) +
                   QStringLiteral(", host=") + text(peer.host()) + QStringLiteral(", ips=[") +
                   ips.join(QStringLiteral(", ")) + QStringLiteral("], port=") +
                   QString::number(peer.port());
    } else if (kind == u"SendFile" && request.has_sendfile()) {
        const auto& send = request.sendfile();
        // Only three item types are tallied, so media+files+dirs may be less than items. For
        // example, two files, one directory and one item of another type give items=4, media=0,
        // files=2, dirs=1.
        int media = 0;
        int files = 0;
        int dirs = 0;
        for (const auto& item : send.waitsenditems()) {
            switch (item.itemtype()) {
                case core2app_entity::WAIT_SEND_ITEM_TYPE_MEDIA:
                    ++media;
                    break;
                case core2app_entity::WAIT_SEND_ITEM_TYPE_FILE:
                    ++files;
                    break;
                case core2app_entity::WAIT_SEND_ITEM_TYPE_DIRECTORY:
                    ++dirs;
                    break;
                default:
                    break;
            }
        }
        summary += QStringLiteral(", destDeviceId=") + text(send.destdeviceid()) +
                   QStringLiteral(", protocol=") + QString::number(send.protocolversion()) +
                   QStringLiteral(", items=") + QString::number(send.waitsenditems_size()) +
                   QStringLiteral(", media=") + QString::number(media) +
                   QStringLiteral(", files=") + QString::number(files) + QStringLiteral(", dirs=") +
                   QString::number(dirs);
    } else if (kind == u"BindTransferPreview" && request.has_bindtransferpreview()) {
        const auto& bind = request.bindtransferpreview();
        // Only whether a preview path was given is logged, not the path.
        summary += QStringLiteral(", transferId=") + QString::number(bind.transferid()) +
                   QStringLiteral(", fileId=") + QString::number(bind.fileid()) +
                   QStringLiteral(", hasPath=") + flag(!bind.previewpath().empty());
    } else if (kind == u"PageTransferItems" && request.has_pagetransferitems()) {
        const auto& page = request.pagetransferitems();
        summary += QStringLiteral(", transferId=") + QString::number(page.transferid()) +
                   QStringLiteral(", offset=") + QString::number(page.offset()) +
                   QStringLiteral(", pageSize=") + QString::number(page.pagesize());
    }
    return summary;
}

// There is no leading field here: the result is empty or starts with ", ", ready to follow other
// text.
QString buildResponseSummary(const QString& kind, const core2app::FFIResponse& response) {
    if (kind == u"SendFile" && response.has_sendfile()) {
        return QStringLiteral(", transferId=") + QString::number(response.sendfile().transferid());
    }
    if (kind == u"GetReceiveRecord" && response.has_getreceiverecord()) {
        const auto& record = response.getreceiverecord().receiverecord();
        const auto& nodes = record.transferitemcontext().transferitemnodelist();
        int previewNodes = 0;
        for (const auto& node : nodes) {
            // Counts nodes, not resources: a media bundle with three previewed resources adds one.
            previewNodes += hasPreview(node) ? 1 : 0;
        }
        return QStringLiteral(", transferId=") + QString::number(record.transferid()) +
               QStringLiteral(", status=") + text(std::string(enumName(record.status()))) +
               QStringLiteral(", itemCount=") + QString::number(nodes.size()) +
               QStringLiteral(", previewNodeCount=") + QString::number(previewNodes);
    }
    if (kind == u"PagePullReceiveRecords" && response.has_pagepullreceiverecords()) {
        const auto& page = response.pagepullreceiverecords();
        return QStringLiteral(", count=") + QString::number(page.receiverecords_size()) +
               QStringLiteral(", hasMore=") + flag(page.hasmore());
    }
    // Other kinds, or a kind without its payload, add nothing.
    return {};
}
