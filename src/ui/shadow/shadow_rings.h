#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QImage>
#include <QQuickItem>

// One drop shadow around the item's rounded rectangle: eight rings growing out to `spread`,
// each with an eighth of the colour's alpha. Drawn as one nine-patch of a small picture
// made once per look, so a card's shadow costs one node however large the card is.
class ShadowRings : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY lookChanged)
public:
    static constexpr int kRings = 8;

    explicit ShadowRings(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    qreal spread() const { return spread_; }
    void setSpread(qreal spread);

    // The nine-patch picture of a look and the width of its fixed edges: the rings around a
    // rounded rectangle whose straight middle is two pixels long.
    struct Patch {
        QImage image;
        int edge = 0;
    };
    static Patch patch(const QColor& color, qreal radius, qreal spread);

signals:
    void lookChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    void changed();

    QColor color_ = Qt::transparent;
    qreal radius_ = 0;
    qreal spread_ = 0;
    bool lookDirty_ = true;
};
