/*
 * Keeps a list in insertion order and a hash from each key to its list position. remember and
 * removeWithPrefix update both together, so the two hold the same keys.
 */
#include "media/thumbnails/hot_path_map.h"

std::optional<QString> HotPathMap::find(const QString& key) const {
    const auto it = index_.constFind(key);
    if (it == index_.constEnd()) {
        return std::nullopt;
    }
    return (*it)->second;
}

void HotPathMap::remember(const QString& key, const QString& path) {
    if (const auto it = index_.constFind(key); it != index_.constEnd()) {
        order_.erase(*it);
        index_.erase(it);
    }
    order_.emplace_back(key, path);
    // List iterators stay valid when other elements are erased, which is why the hash can store
    // them. With capacity 2, remembering a, b, then c drops a.
    index_.insert(key, std::prev(order_.end()));
    while (qsizetype(order_.size()) > capacity_) {
        index_.remove(order_.front().first);
        order_.pop_front();
    }
}

void HotPathMap::removeWithPrefix(const QString& prefix) {
    for (auto it = order_.begin(); it != order_.end();) {
        if (it->first.startsWith(prefix)) {
            index_.remove(it->first);
            it = order_.erase(it);
        } else {
            ++it;
        }
    }
}
