/*
 * Computes the sheet's geometry in a pure function and applies it from updatePolish. Bound
 * changes, added or removed children, a child's implicit height change and a width change each
 * request a polish, so the layout runs once before the next frame. The result sets both the
 * sheet's implicitHeight and its height.
 */
#include "privacy/bottom_half_sheet.h"

#include <algorithm>
#include <cmath>

BottomHalfSheetLayout layoutBottomHalfSheet(qreal maxWidth, qreal maxConstraintHeight,
                                            qreal minHeight, qreal maxHeight, qreal footerHeight,
                                            qreal bodyNaturalHeight) {
    BottomHalfSheetLayout layout;
    // A non-finite width, such as an unbounded one, lays out at width 0.
    layout.width = std::isfinite(maxWidth) ? maxWidth : 0;
    const qreal limit = std::min(maxHeight, maxConstraintHeight);
    // The body gets what the footer leaves under the limit, never less than 0. With maxHeight 500,
    // constraint 400, footer 80 and body 600: limit 400, body 320.
    layout.bodyHeight = std::min(bodyNaturalHeight, std::max<qreal>(0, limit - footerHeight));
    const qreal lower = std::min(minHeight, limit);
    // lower is at most limit, so the clamp bounds are ordered. With minHeight 300, body 100 and
    // footer 80, height rises from 180 to 300 and footerTop becomes 220, leaving space above the
    // footer.
    layout.height = std::clamp(layout.bodyHeight + footerHeight, lower, std::max(lower, limit));
    layout.footerTop = layout.height - footerHeight;
    return layout;
}

BottomHalfSheet::BottomHalfSheet(QQuickItem* parent) : QQuickItem(parent) {}

void BottomHalfSheet::setMinHeight(qreal value) {
    if (qFuzzyCompare(minHeight_, value)) {
        return;
    }
    minHeight_ = value;
    emit boundsChanged();
    polish();
}

void BottomHalfSheet::setMaxHeight(qreal value) {
    if (qFuzzyCompare(maxHeight_, value)) {
        return;
    }
    maxHeight_ = value;
    emit boundsChanged();
    polish();
}

void BottomHalfSheet::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange && data.item) {
        connect(data.item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange && data.item) {
        // Drops every connection from the removed child to this sheet, including the
        // implicit-height one made on add.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void BottomHalfSheet::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) {
        polish();
    }
}

void BottomHalfSheet::updatePolish() {
    const QList<QQuickItem*> children = childItems();
    // With fewer than two children nothing is positioned and the sheet collapses to implicit
    // height 0.
    if (children.size() < 2) {
        setImplicitHeight(0);
        return;
    }
    QQuickItem* body = children.at(0);
    QQuickItem* footer = children.at(1);
    const BottomHalfSheetLayout layout =
        layoutBottomHalfSheet(width(), maxHeight_, minHeight_, maxHeight_, footer->implicitHeight(),
                              body->implicitHeight());
    footer->setWidth(layout.width);
    footer->setHeight(footer->implicitHeight());
    footer->setPosition({0, layout.footerTop});
    body->setWidth(layout.width);
    body->setHeight(layout.bodyHeight);
    body->setPosition({0, 0});
    setImplicitHeight(layout.height);
    setHeight(layout.height);
}
