#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include <google/protobuf/message_lite.h>

#include "media/preview/preview_data.h"

// What a record list is doing. The numbers are those QML reads.
enum class RecordListStatus { firstLoading = 0, loadingMore = 1, loaded = 2, error = 3 };

QString recordListStatusName(RecordListStatus status);

// Message equality by value (the serialized bytes of two equal messages are equal).
bool sameMessage(const google::protobuf::MessageLite& a, const google::protobuf::MessageLite& b);

// Element-wise equality (QList's own compares empty lists through memcmp on a null pointer).
bool sameIds(const QList<qint64>& a, const QList<qint64>& b);

// The immutable snapshot of a paged record list: display order and one entry per listed id.
template <class Entry>
struct RecordListState {
    RecordListStatus status = RecordListStatus::firstLoading;
    QList<qint64> orderedIds;
    QHash<qint64, Entry> byId;

    bool operator==(const RecordListState& other) const {
        return status == other.status && sameIds(orderedIds, other.orderedIds) &&
               byId == other.byId;
    }
    RecordListState withStatus(RecordListStatus newStatus) const {
        RecordListState copy = *this;
        copy.status = newStatus;
        return copy;
    }
    const Entry* entry(qint64 id) const {
        auto it = byId.constFind(id);
        return it == byId.constEnd() ? nullptr : &it.value();
    }
};

// `ids` with repeats removed, the first occurrence kept.
QList<qint64> withoutRepeats(const QList<qint64>& ids);
