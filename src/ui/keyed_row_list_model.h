#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

// A list model over rows that carry a unique key. syncRows() turns the current rows into the
// next list with row-level removals, moves, inserts and updates, never a reset, so views keep
// their positions and only touched delegates are rebuilt.
template <class Row>
class KeyedRowListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

protected:
    virtual QString rowKey(const Row& row) const = 0;
    // Whether a row with the same key shows the same (no update is announced then).
    virtual bool rowUnchanged(const Row& before, const Row& after) const = 0;

    // Returns whether the number of rows changed. Of rows that repeat a key, the first is kept.
    bool syncRows(const QList<Row>& given) {
        const qsizetype before = rows_.size();
        if (insertOnly(given)) {
            return true;
        }
        QSet<QString> nextKeys;
        nextKeys.reserve(given.size());
        QList<Row> next;
        next.reserve(given.size());
        for (const Row& row : given) {
            if (!nextKeys.contains(rowKey(row))) {
                nextKeys.insert(rowKey(row));
                next.append(row);
            }
        }
        // Removals, in contiguous runs from the end.
        for (qsizetype last = rows_.size() - 1; last >= 0;) {
            if (nextKeys.contains(rowKey(rows_[last]))) {
                --last;
                continue;
            }
            qsizetype first = last;
            while (first > 0 && !nextKeys.contains(rowKey(rows_[first - 1]))) {
                --first;
            }
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
            rows_.remove(first, last - first + 1);
            endRemoveRows();
            last = first - 1;
        }
        QSet<QString> kept;
        kept.reserve(rows_.size());
        for (const Row& row : rows_) {
            kept.insert(rowKey(row));
        }
        // Walk the next list: keep, move into place, or insert runs of new rows. Changed rows
        // next to each other are announced as one range.
        qsizetype changedFirst = -1;
        qsizetype changedEnd = -1;
        const auto announceChanged = [&] {
            if (changedFirst >= 0) {
                emit dataChanged(index(static_cast<int>(changedFirst)),
                                 index(static_cast<int>(changedEnd - 1)));
                changedFirst = -1;
            }
        };
        for (qsizetype i = 0; i < next.size();) {
            const QString key = rowKey(next[i]);
            if (!kept.contains(key)) {
                announceChanged();
                qsizetype end = i + 1;
                while (end < next.size() && !kept.contains(rowKey(next[end]))) {
                    ++end;
                }
                beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
                rows_.insert(i, end - i, next[i]);
                for (qsizetype k = i; k < end; ++k) {
                    rows_[k] = next[k];
                }
                endInsertRows();
                i = end;
                continue;
            }
            if (rowKey(rows_[i]) != key) {
                announceChanged();
                qsizetype from = i + 1;
                while (rowKey(rows_[from]) != key) {
                    ++from;
                }
                beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {},
                              static_cast<int>(i));
                rows_.move(from, i);
                endMoveRows();
            }
            if (!rowUnchanged(rows_[i], next[i])) {
                if (changedFirst < 0 || changedEnd != i) {
                    announceChanged();
                    changedFirst = i;
                }
                changedEnd = i + 1;
            }
            rows_[i] = next[i];
            ++i;
        }
        announceChanged();
        keys_ = std::move(nextKeys);
        return rows_.size() != before;
    }

    QList<Row> rows_;

private:
    // When `given` is the current rows, unchanged and in order, with new keys among them: inserts
    // those runs and answers true, at the cost of the new rows only (no key of the kept rows is
    // hashed). Otherwise changes nothing and answers false.
    bool insertOnly(const QList<Row>& given) {
        if (given.size() <= rows_.size()) {
            return false;
        }
        QSet<QString> added;
        QList<std::pair<qsizetype, qsizetype>> runs;  // [first, end) in `given`
        qsizetype kept = 0;
        for (qsizetype i = 0; i < given.size(); ++i) {
            const QString key = rowKey(given[i]);
            if (kept < rows_.size() && key == rowKey(rows_[kept])) {
                if (!rowUnchanged(rows_[kept], given[i])) {
                    return false;
                }
                ++kept;
                continue;
            }
            if (keys_.contains(key) || added.contains(key)) {
                return false;
            }
            added.insert(key);
            if (!runs.isEmpty() && runs.back().second == i) {
                runs.back().second = i + 1;
            } else {
                runs.append({i, i + 1});
            }
        }
        if (kept != rows_.size()) {
            return false;
        }
        // Runs in order: the rows before each run are by then those of `given`.
        for (const auto& [first, end] : runs) {
            beginInsertRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            rows_.insert(first, end - first, given[first]);
            for (qsizetype k = first; k < end; ++k) {
                rows_[k] = given[k];
            }
            endInsertRows();
        }
        rows_ = given;
        keys_.unite(added);
        return true;
    }

    // The keys of rows_.
    QSet<QString> keys_;
};
