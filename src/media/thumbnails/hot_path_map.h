#pragma once

#include <QHash>
#include <QString>

#include <list>
#include <optional>
#include <utility>

// Insertion-ordered map of known thumbnail paths with a size bound; the oldest
// insertions leave first. A lookup does not change the order.
class HotPathMap {
public:
    explicit HotPathMap(qsizetype capacity) : capacity_(capacity) {}

    std::optional<QString> find(const QString& key) const;
    // Moves the key to the newest position, then trims to the capacity.
    void remember(const QString& key, const QString& path);
    // Drops every key that begins with `prefix`.
    void removeWithPrefix(const QString& prefix);
    qsizetype size() const { return qsizetype(order_.size()); }

private:
    using Entry = std::pair<QString, QString>;
    qsizetype capacity_;
    std::list<Entry> order_;
    QHash<QString, std::list<Entry>::iterator> index_;
};
