#pragma once

#include <QString>

#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>

// A fresh random UUID (version 4), e.g. "0f8c…-…".
QString newRumFlowId();

// The stable anonymous key of a transfer: UUID v5 in the URL namespace over
// "plimo-transfer:" and the id as a signed decimal number.
QString rumTransferKey(qint64 transferId);

// Flow ids of transfers in insertion order; at most `limit`, the oldest dropped.
class TransferFlowMap {
public:
    explicit TransferFlowMap(std::size_t limit = 500) : limit_(limit) {}

    // An empty flow id is ignored; a known transfer keeps its place.
    void bind(qint64 transferId, const QString& flowId);
    std::optional<QString> flowFor(qint64 transferId) const;
    std::size_t size() const { return index_.size(); }

private:
    std::size_t limit_;
    std::list<std::pair<qint64, QString>> order_;
    std::unordered_map<qint64, std::list<std::pair<qint64, QString>>::iterator> index_;
};
