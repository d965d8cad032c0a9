/*
 * Mints random flow ids and derives stable transfer keys. It also keeps a bounded map from
 * transfer to flow, in which a list holds insertion order and a hash map points into that list.
 */
#include "monitoring/rum_ids.h"

#include "common/text/random_uuid.h"

#include <QUuid>

QString newRumFlowId() {
    return randomUuid();
}

QString rumTransferKey(qint64 transferId) {
    static const QUuid urlNamespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    const QByteArray name = QByteArrayLiteral("plimo-transfer:") + QByteArray::number(transferId);
    // The UUID is name-based, so the same transfer id yields the same key on every run.
    return QUuid::createUuidV5(urlNamespace, name).toString(QUuid::WithoutBraces);
}

void TransferFlowMap::bind(qint64 transferId, const QString& flowId) {
    if (flowId.isEmpty()) {
        return;
    }
    if (const auto found = index_.find(transferId); found != index_.end()) {
        found->second->second = flowId;
        return;
    }
    order_.emplace_back(transferId, flowId);
    // A std::list iterator stays valid when other elements are added or removed, so the stored
    // iterator survives later evictions.
    index_[transferId] = std::prev(order_.end());
    while (index_.size() > limit_) {
        index_.erase(order_.front().first);
        order_.pop_front();
    }
}

std::optional<QString> TransferFlowMap::flowFor(qint64 transferId) const {
    const auto found = index_.find(transferId);
    if (found == index_.end()) {
        return std::nullopt;
    }
    return found->second->second;
}
