#include "presentation/common/widgets/icon/tinted_svg.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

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
    return renderer_ && renderer_->isValid();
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
        renderer_ = std::make_unique<QSvgRenderer>(mapper_.apply(raw_));
        renderer_->setAspectRatioMode(Qt::KeepAspectRatio);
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
    renderer_->render(painter, QRectF(0, 0, width(), height()));
}
