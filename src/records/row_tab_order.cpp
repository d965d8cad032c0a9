/*
 * Restacks a view's delegate children by their "index" property so that the stacking order, which
 * Tab follows, matches the row order.
 */
#include "records/row_tab_order.h"

#include <QQuickItem>

#include <algorithm>
#include <utility>
#include <vector>

void RowTabOrder::order(QQuickItem* content) {
    if (!content) {
        return;
    }
    std::vector<std::pair<int, QQuickItem*>> rows;
    for (QQuickItem* child : content->childItems()) {
        bool numbered = false;
        const int index = child->property("index").toInt(&numbered);
        // Children without a numeric index are left out and keep their place.
        if (numbered) {
            rows.emplace_back(index, child);
        }
    }
    const auto byIndex = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Rows already in order need no restacking.
    if (std::is_sorted(rows.begin(), rows.end(), byIndex)) {
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), byIndex);
    // Chaining each row after the previous one gives the sorted sequence, so indices 3, 1, 2 end
    // up stacked as 1, 2, 3.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        rows[i].second->stackAfter(rows[i - 1].second);
    }
}
