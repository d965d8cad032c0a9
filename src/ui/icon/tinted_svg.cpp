#include "ui/icon/tinted_svg.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QThreadPool>
#include <QTransform>

#include <cmath>

// One parsed picture and its last drawing; render threads of several windows may paint it at
// once.
struct SharedSvg {
    explicit SharedSvg(const QByteArray& svg) : renderer(svg) {}
    QMutex lock;
    QSvgRenderer renderer;
    // The picture drawn at one size, scale, opacity and set of hints: a list of rows showing
    // the same icon draws it once.
    QImage drawn;
    QSizeF drawnSize;
    qreal drawnScaleX = 0;
    qreal drawnScaleY = 0;
    qreal drawnOpacity = -1;
    QPainter::RenderHints drawnHints;
};

namespace {

// Parsed pictures by their tinted bytes: a list of icons parses each icon once, not once per
// row. Entries stay while any item shows them.
std::shared_ptr<SharedSvg> sharedSvg(const QByteArray& svg) {
    static QMutex mutex;
    static QHash<QByteArray, std::weak_ptr<SharedSvg>> parsed;
    QMutexLocker lock(&mutex);
    if (auto known = parsed.value(svg).lock()) {
        return known;
    }
    auto made = std::make_shared<SharedSvg>(svg);
    made->renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    if (parsed.size() > 256) {
        parsed.removeIf([](const auto& entry) { return entry.value().expired(); });
    }
    parsed.insert(svg, made);
    return made;
}

// How the picture is drawn into a kept image: its size in the item, the painter's scale to device
// pixels, its opacity and render hints.
struct SvgDrawing {
    QSizeF size;
    qreal scaleX = 1;
    qreal scaleY = 1;
    qreal opacity = 1;
    QPainter::RenderHints hints;
};

// Whether the kept image is this drawing. The caller holds the picture's lock.
bool keptAs(const SharedSvg& svg, const SvgDrawing& drawing) {
    return !svg.drawn.isNull() && svg.drawnSize == drawing.size &&
           svg.drawnScaleX == drawing.scaleX && svg.drawnScaleY == drawing.scaleY &&
           svg.drawnOpacity == drawing.opacity && svg.drawnHints == drawing.hints;
}

// Draws the picture into its kept image unless that is this drawing already. The caller holds
// the picture's lock.
void keep(SharedSvg& svg, const SvgDrawing& drawing) {
    if (keptAs(svg, drawing)) {
        return;
    }
    const QSize pixels(qRound(drawing.size.width() * drawing.scaleX),
                       qRound(drawing.size.height() * drawing.scaleY));
    QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter onImage(&drawn);
    onImage.setRenderHints(drawing.hints);
    onImage.setOpacity(drawing.opacity);
    onImage.scale(drawing.scaleX, drawing.scaleY);
    svg.renderer.render(&onImage, QRectF(QPointF(0, 0), drawing.size));
    onImage.end();
    svg.drawn = drawn;
    svg.drawnSize = drawing.size;
    svg.drawnScaleX = drawing.scaleX;
    svg.drawnScaleY = drawing.scaleY;
    svg.drawnOpacity = drawing.opacity;
    svg.drawnHints = drawing.hints;
}

}  // namespace

QByteArray SvgColorMapper::apply(const QByteArray& svg) const {
    if (from.isEmpty() || !to.isValid()) {
        return svg;
    }
    QByteArray out = svg;
    // The opacity is applied when painting; the picture gets the opaque colour.
    const QByteArray replacement = to.name(QColor::HexRgb).toLatin1();
    return out.replace(from.toLatin1(), replacement)
        .replace(from.toUpper().toLatin1(), replacement)
        .replace(from.toLower().toLatin1(), replacement);
}

TintedSvg::TintedSvg(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

TintedSvg::~TintedSvg() = default;

void TintedSvg::setSource(const QString& source) {
    if (source == source_) {
        return;
    }
    source_ = source;
    // No source is no picture, not a file without a name.
    QFile file(source_.startsWith(u"qrc:") ? source_.mid(3) : source_);
    raw_ = !source_.isEmpty() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    reload();
    emit sourceChanged();
}

void TintedSvg::setFromColor(const QString& from) {
    if (from == mapper_.from) {
        return;
    }
    mapper_.from = from;
    reload();
    emit mapperChanged();
}

void TintedSvg::setToColor(const QColor& to) {
    if (to == mapper_.to) {
        return;
    }
    const bool onlyOpacity = to.rgb() == mapper_.to.rgb() && renderer_;
    mapper_.to = to;
    if (!onlyOpacity) {
        reload();
    } else {
        update();
    }
    emit mapperChanged();
}

bool TintedSvg::isValid() const {
    return renderer_ && renderer_->renderer.isValid();
}

void TintedSvg::componentComplete() {
    QQuickPaintedItem::componentComplete();
    reload();
    // Validity is known only now: bindings on `valid` hear of it.
    if (isValid()) {
        emit sourceChanged();
    }
}

void TintedSvg::reload() {
    if (!isComponentComplete()) {
        return;
    }
    renderer_.reset();
    if (!raw_.isEmpty()) {
        renderer_ = sharedSvg(mapper_.apply(raw_));
    }
    predraw();
    update();
}

void TintedSvg::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        predraw();
    }
}

void TintedSvg::predraw() {
    if (painted_ || !isComponentComplete() || !isValid() || width() <= 0 || height() <= 0) {
        return;
    }
    // As the scene graph paints an item's buffer: at the window's pixel ratio, untransformed,
    // with these hints when the item is smooth. Another painter draws anew.
    qreal scale = 1;
    if (window() != nullptr) {
        scale = window()->effectiveDevicePixelRatio();
    } else if (qGuiApp != nullptr) {
        scale = qGuiApp->devicePixelRatio();
    }
    const QPainter::RenderHints hints =
        antialiasing()
            ? QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform
            : QPainter::RenderHints();
    const bool tinted = mapper_.to.isValid() && !mapper_.from.isEmpty();
    const SvgDrawing drawing{size(), scale, scale, tinted ? mapper_.to.alphaF() : 1.0, hints};
    QThreadPool::globalInstance()->start([svg = renderer_, drawing] {
        QMutexLocker lock(&svg->lock);
        keep(*svg, drawing);
    });
}

void TintedSvg::paint(QPainter* painter) {
    painted_ = true;
    if (!isValid()) {
        return;
    }
    if (mapper_.to.isValid() && !mapper_.from.isEmpty()) {
        painter->setOpacity(mapper_.to.alphaF());
    }
    const QRectF bounds(0, 0, width(), height());
    SharedSvg& svg = *renderer_;
    QMutexLocker lock(&svg.lock);
    // The drawing is kept only where the painter scales and moves by whole device pixels (what an
    // item's own buffer does): a copy at such an offset has the same pixels as drawing again.
    const QTransform device = painter->deviceTransform();
    const bool wholePixels = device.type() <= QTransform::TxScale && device.m11() > 0 &&
                             device.m22() > 0 && device.dx() == std::round(device.dx()) &&
                             device.dy() == std::round(device.dy());
    const QSize pixels(qRound(bounds.width() * device.m11()),
                       qRound(bounds.height() * device.m22()));
    if (!wholePixels || pixels.isEmpty() ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
        svg.renderer.render(painter, bounds);
        return;
    }
    keep(svg, SvgDrawing{bounds.size(), device.m11(), device.m22(), painter->opacity(),
                         painter->renderHints()});
    painter->save();
    painter->resetTransform();
    painter->setOpacity(1);
    painter->drawImage(QPointF(device.dx(), device.dy()), svg.drawn);
    painter->restore();
}
