/*
 * Builds a rounded-rectangle outline path and paints it as a dashed stroke one pixel wide in a Qt
 * Quick item. The geometry lives in the free function dashedOutlinePath, so it can be computed
 * apart from painting. Each setter stores a new value, emits its change signal and schedules a
 * repaint. paint rebuilds the path every time from the current size and radius.
 */
#include "send/dashed_outline.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

QPainterPath dashedOutlinePath(const QSizeF& size, qreal radius) {
    constexpr qreal inset = 0.5;
    const qreal w = size.width();
    const qreal h = size.height();
    // The radius is clamped to fit. For a 20x10 item with radius 12 it is min(12, 9.5, 4.5) = 4.5,
    // so the short sides become half circles. A negative radius, or a side under one pixel, clamps
    // to 0 and leaves square corners.
    const qreal r = std::max<qreal>(0, std::min({radius, w / 2 - inset, h / 2 - inset}));
    const qreal d = 2 * r;
    QPainterPath path;
    path.moveTo(inset + r, inset);
    path.lineTo(w - inset - r, inset);
    path.arcTo(QRectF(w - inset - d, inset, d, d), 90, -90);
    path.lineTo(w - inset, h - inset - r);
    path.arcTo(QRectF(w - inset - d, h - inset - d, d, d), 0, -90);
    path.lineTo(inset + r, h - inset);
    path.arcTo(QRectF(inset, h - inset - d, d, d), 270, -90);
    path.lineTo(inset, inset + r);
    path.arcTo(QRectF(inset, inset, d, d), 180, -90);
    return path;
}

DashedOutline::DashedOutline(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void DashedOutline::setRadius(qreal radius) {
    if (qFuzzyCompare(radius_, radius)) {
        return;
    }
    radius_ = radius;
    emit radiusChanged();
    update();
}

void DashedOutline::setColor(const QColor& color) {
    if (color_ == color) {
        return;
    }
    color_ = color;
    emit colorChanged();
    update();
}

void DashedOutline::paint(QPainter* painter) {
    if (width() <= 1 || height() <= 1) {
        return;
    }
    QPen pen(color_, 1, Qt::CustomDashLine, Qt::SquareCap, Qt::BevelJoin);
    pen.setDashPattern({6, 6});
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(dashedOutlinePath(size(), radius_));
}
