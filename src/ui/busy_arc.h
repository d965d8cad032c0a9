#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>

// Three quarters of a ring filling the item, from the top clockwise, with round caps: the
// spinner's arc, turned by its view.
class BusyArc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
public:
    explicit BusyArc(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    qreal strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(qreal width);

    void paint(QPainter* painter) override;

signals:
    void colorChanged();
    void strokeWidthChanged();

private:
    QColor color_ = QColor(Qt::black);
    qreal strokeWidth_ = 2;
};
