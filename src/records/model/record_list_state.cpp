/*
 * Helpers for record list snapshots: a status name for logging or QML, value equality of protobuf
 * messages and id lists, and de-duplication of an id list that keeps order.
 */
#include "records/model/record_list_state.h"

#include <QSet>

#include <algorithm>

QString recordListStatusName(RecordListStatus status) {
    switch (status) {
        case RecordListStatus::firstLoading:
            return QStringLiteral("firstLoading");
        case RecordListStatus::loadingMore:
            return QStringLiteral("loadingMore");
        case RecordListStatus::loaded:
            return QStringLiteral("loaded");
        case RecordListStatus::error:
            return QStringLiteral("error");
    }
    // Reached only for a value outside the four enumerators; the caller gets an empty string.
    return {};
}

bool sameMessage(const google::protobuf::MessageLite& a, const google::protobuf::MessageLite& b) {
    // The same object needs no serializing; otherwise two messages count as equal when their
    // serialized bytes match.
    return &a == &b || a.SerializeAsString() == b.SerializeAsString();
}

bool sameIds(const QList<qint64>& a, const QList<qint64>& b) {
    // The size check comes first, so std::equal never reads past the end of `b`.
    return a.size() == b.size() && std::equal(a.cbegin(), a.cend(), b.cbegin());
}

QList<qint64> withoutRepeats(const QList<qint64>& ids) {
    QList<qint64> out;
    out.reserve(ids.size());
    QSet<qint64> seen;
    seen.reserve(ids.size());
    // For example, ids 5, 3, 5, 7, 3 give 5, 3, 7.
    for (qint64 id : ids) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.push_back(id);
        }
    }
    return out;
}
