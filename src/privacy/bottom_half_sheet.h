#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

// Where the body and the footer of a bottom sheet go.
struct BottomHalfSheetLayout {
    qreal width = 0;
    qreal height = 0;
    qreal bodyHeight = 0;
    qreal footerTop = 0;

    bool operator==(const BottomHalfSheetLayout&) const = default;
};

// The footer at full width and its own height; the body in what is left (up to its own
// height); the sheet between min(minHeight, limit) and limit high, limit being the smaller of
// maxHeight and the space given. The footer rests on the bottom edge.
BottomHalfSheetLayout layoutBottomHalfSheet(qreal maxWidth, qreal maxConstraintHeight,
                                            qreal minHeight, qreal maxHeight, qreal footerHeight,
                                            qreal bodyNaturalHeight);

// Lays out its two children, the body first and the footer second, by layoutBottomHalfSheet,
// at its own width; its height follows. Later children are drawn and hit on top, so the
// footer is tried before the body.
class BottomHalfSheet : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal minHeight READ minHeight WRITE setMinHeight NOTIFY boundsChanged)
    Q_PROPERTY(qreal maxHeight READ maxHeight WRITE setMaxHeight NOTIFY boundsChanged)
public:
    explicit BottomHalfSheet(QQuickItem* parent = nullptr);

    qreal minHeight() const { return minHeight_; }
    void setMinHeight(qreal value);
    qreal maxHeight() const { return maxHeight_; }
    void setMaxHeight(qreal value);

signals:
    void boundsChanged();

protected:
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    qreal minHeight_ = 0;
    qreal maxHeight_ = 0;
};
