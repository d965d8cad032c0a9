/*
 * Draws a drop shadow as one scene-graph nine-patch node. patch() paints kRings rounded
 * rectangles, each larger and with a kRings-th of the colour's alpha, into a small square image
 * that cachedPatch keeps per colour, radius and spread behind a mutex. The setters only mark the
 * look dirty and schedule an update. updatePaintNode then makes a texture only after a change or
 * for a new node, and otherwise just refits the patch to the item.
 */
#include "ui/shadow/shadow_rings.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGNinePatchNode>

#include <algorithm>
#include <cmath>

namespace {

// The nine-patch node with the edge width of the picture it shows.
class ShadowNode : public QSGNode {
public:
    QSGNinePatchNode* patch = nullptr;
    int edge = 0;
};

// Pictures already drawn, by look; render threads and the UI thread may ask at once.
ShadowRings::Patch cachedPatch(const QColor& color, qreal radius, qreal spread) {
    static QMutex mutex;
    static QHash<QString, ShadowRings::Patch> cache;
    // The key is the colour as packed ARGB in hex, then radius and spread as text: alpha 0x0F on
    // black, radius 8 and spread 2 give "f000000/8/2".
    const QString key = QString::number(color.rgba(), 16) + u'/' + QString::number(radius) + u'/' +
                        QString::number(spread);
    QMutexLocker lock(&mutex);
    if (const auto found = cache.constFind(key); found != cache.constEnd()) {
        return *found;
    }
    return *cache.insert(key, ShadowRings::patch(color, radius, spread));
}

}  // namespace

ShadowRings::ShadowRings(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void ShadowRings::setColor(const QColor& color) {
    if (color.rgba() == color_.rgba()) {
        return;
    }
    color_ = color;
    changed();
}

void ShadowRings::setRadius(qreal radius) {
    if (qFuzzyCompare(radius, radius_)) {
        return;
    }
    radius_ = radius;
    changed();
}

void ShadowRings::setSpread(qreal spread) {
    if (qFuzzyCompare(spread, spread_)) {
        return;
    }
    spread_ = spread;
    changed();
}

void ShadowRings::changed() {
    lookDirty_ = true;
    update();
    emit lookChanged();
}

// Radius 8 and spread 4 give outside 4, edge 13 and a 28-pixel image with its body from 4 to 24.
// Between the fixed edges only pixels 13 and 14 remain, and the nine-patch stretches those.
ShadowRings::Patch ShadowRings::patch(const QColor& color, qreal radius, qreal spread) {
    const qreal r = std::max<qreal>(0, radius);
    const qreal s = std::max<qreal>(0, spread);
    const int outside = static_cast<int>(std::ceil(s));
    const int edge = outside + static_cast<int>(std::ceil(r)) + 1;
    const int size = 2 * edge + 2;
    Patch result;
    result.edge = edge;
    result.image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
    result.image.fill(Qt::transparent);
    QPainter painter(&result.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor ring = color;
    // Alpha 0.4 gives 0.05 per ring; points under more rings are darker, so the shade fades
    // outward.
    ring.setAlphaF(color.alphaF() / kRings);
    painter.setBrush(ring);
    const QRectF body(outside, outside, size - 2 * outside, size - 2 * outside);
    for (int i = 1; i <= kRings; ++i) {
        const qreal grow = s * i / kRings;
        const qreal corner = r + grow;
        painter.drawRoundedRect(body.adjusted(-grow, -grow, grow, grow), corner, corner);
    }
    return result;
}

QSGNode* ShadowRings::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<ShadowNode*>(old);
    // Returning null drops the node; setting the flag makes a later new node fetch its texture.
    if (color_.alpha() == 0 || width() <= 0 || height() <= 0) {
        delete node;
        lookDirty_ = true;
        return nullptr;
    }
    if (node == nullptr) {
        node = new ShadowNode;
        node->patch = window()->createNinePatchNode();
        node->appendChildNode(node->patch);
        lookDirty_ = true;
    }
    if (lookDirty_) {
        const Patch look = cachedPatch(color_, radius_, spread_);
        // The node owns the texture it is given.
        node->patch->setTexture(window()->createTextureFromImage(look.image));
        node->edge = look.edge;
        lookDirty_ = false;
    }
    // Recovers ceil(spread) from the shown texture's edge: edge 13 with radius 8 gives 4.
    const int outside = node->edge - static_cast<int>(std::ceil(std::max<qreal>(0, radius_))) - 1;
    node->patch->setBounds(
        QRectF(-outside, -outside, width() + 2 * outside, height() + 2 * outside));
    node->patch->setDevicePixelRatio(1);
    // Padding of edge keeps the rounded corners unscaled while the two-pixel middle stretches to
    // the item's length.
    node->patch->setPadding(node->edge, node->edge, node->edge, node->edge);
    node->patch->update();
    return node;
}
