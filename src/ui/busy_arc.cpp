/*
 * Draws a three-quarter ring with QPainter in the square at the item's top-left corner, repainting
 * only when the colour or stroke width actually changes.
 */
#include "ui/busy_arc.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

BusyArc::BusyArc(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void BusyArc::setColor(const QColor& color) {
    if (color_ == color) {
        return;
    }
    color_ = color;
    emit colorChanged();
    update();
}

void BusyArc::setStrokeWidth(qreal width) {
    // A fuzzy comparison, so a nearly equal width neither notifies nor repaints.
    if (qFuzzyCompare(strokeWidth_, width)) {
        return;
    }
    strokeWidth_ = width;
    emit strokeWidthChanged();
    update();
}

void BusyArc::paint(QPainter* painter) {
    const qreal side = std::min(width(), height());
    // Nothing is drawn when the square is no wider than the stroke, since the arc's rectangle
    // would be empty or negative.
    if (side <= strokeWidth_) {
        return;
    }
    // The arc is inset by half the stroke so the pen stays inside the item: a side of 24 and a
    // stroke of 2 give the rectangle 1,1,22,22.
    const qreal half = strokeWidth_ / 2;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color_, strokeWidth_, Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(Qt::NoBrush);
    // Angles in sixteenths of a degree, counter-clockwise from three o'clock.
    painter->drawArc(QRectF(half, half, side - strokeWidth_, side - strokeWidth_), 90 * 16,
                     -270 * 16);
}
