#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>

// The path of a rounded rectangle along the edge of `size`, inset by half a pixel so that a
// stroke of 1 lies on whole pixels; clockwise from the end of the top-left corner, the corners'
// radius kept within the rectangle.
QPainterPath dashedOutlinePath(const QSizeF& size, qreal radius);

// A dashed rounded rectangle along the item's edge: stroke 1, dashes of 6 with gaps of 6.
class DashedOutline : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit DashedOutline(QQuickItem* parent = nullptr);

    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void radiusChanged();
    void colorChanged();

private:
    qreal radius_ = 12;
    QColor color_ = QColor(Qt::gray);
};
