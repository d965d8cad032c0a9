#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

#include <atomic>
#include <memory>

struct SharedSvg;

// Replaces one colour of a vector picture with another. Two mappers with the same colours are
// equal, so a picture is only re-rendered when the replacement really changes.
struct SvgColorMapper {
    QString from;  // as written in the picture: "currentColor" or "#1a1410"
    QColor to;

    QByteArray apply(const QByteArray& svg) const;
    bool operator==(const SvgColorMapper& other) const {
        return from.compare(other.from, Qt::CaseInsensitive) == 0 && to.rgba() == other.to.rgba();
    }
};

// A vector picture from the resources, drawn at the item's size with one colour replaced:
// the stroke icons (from "currentColor") and the empty-state illustrations.
class TintedSvg : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QString fromColor READ fromColor WRITE setFromColor NOTIFY mapperChanged)
    Q_PROPERTY(QColor toColor READ toColor WRITE setToColor NOTIFY mapperChanged)
    Q_PROPERTY(bool valid READ isValid NOTIFY sourceChanged)
public:
    explicit TintedSvg(QQuickItem* parent = nullptr);
    ~TintedSvg() override;

    QString source() const { return source_; }
    void setSource(const QString& source);
    QString fromColor() const { return mapper_.from; }
    void setFromColor(const QString& from);
    QColor toColor() const { return mapper_.to; }
    void setToColor(const QColor& to);
    bool isValid() const;

    void paint(QPainter* painter) override;

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

signals:
    void sourceChanged();
    void mapperChanged();

private:
    // Parses the picture with the current colours; before the item is complete only once, at
    // completion, whatever order its properties were set in.
    void reload();
    // Draws the picture as the scene graph will paint this item, on a worker thread, so the
    // item's first paint finds it drawn. Later changes are drawn when painted.
    void predraw();

    QString source_;
    QByteArray raw_;
    SvgColorMapper mapper_;
    // Shared by every picture of the same source and colours; painting takes its lock.
    std::shared_ptr<SharedSvg> renderer_;
    // Set by the first paint, on the thread that paints.
    std::atomic<bool> painted_{false};
};
