#include "presentation/common/widgets/icon/tinted_svg.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

// One parsed picture; render threads of several windows may paint it at once.
struct SharedSvg {
    explicit SharedSvg(const QByteArray& svg) : renderer(svg) {}
    QMutex lock;
    QSvgRenderer renderer;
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
    QFile file(source_.startsWith(u"qrc:") ? source_.mid(3) : source_);
    raw_ = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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
    update();
}

void TintedSvg::paint(QPainter* painter) {
    if (!isValid()) {
        return;
    }
    if (mapper_.to.isValid() && !mapper_.from.isEmpty()) {
        painter->setOpacity(mapper_.to.alphaF());
    }
    QMutexLocker lock(&renderer_->lock);
    renderer_->renderer.render(painter, QRectF(0, 0, width(), height()));
}
