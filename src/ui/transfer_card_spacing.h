#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMarginsF>
#include <QObject>

class QQuickItem;

// How tight record cards are laid out; the record pages put a scope with recordPages()
// around their lists, every other card uses the defaults.
struct TransferCardSpacingData {
    Q_GADGET
    QML_VALUE_TYPE(transferCardSpacingData)
    Q_PROPERTY(double paddingLeft READ paddingLeft CONSTANT)
    Q_PROPERTY(double paddingTop READ paddingTop CONSTANT)
    Q_PROPERTY(double paddingRight READ paddingRight CONSTANT)
    Q_PROPERTY(double paddingBottom READ paddingBottom CONSTANT)
    Q_PROPERTY(double headerGap MEMBER headerGap CONSTANT)
    Q_PROPERTY(double mediaGap MEMBER mediaGap CONSTANT)
    Q_PROPERTY(double shadowScale MEMBER shadowScale CONSTANT)
    Q_PROPERTY(double pressedShadowScale MEMBER pressedShadowScale CONSTANT)
    Q_PROPERTY(double titleFontSize MEMBER titleFontSize CONSTANT)
public:
    QMarginsF padding{16, 16, 16, 16};
    double headerGap = 8;
    double mediaGap = 6;
    double shadowScale = 0.5;
    double pressedShadowScale = 0.5;
    double titleFontSize = 14;

    double paddingLeft() const { return padding.left(); }
    double paddingTop() const { return padding.top(); }
    double paddingRight() const { return padding.right(); }
    double paddingBottom() const { return padding.bottom(); }

    static TransferCardSpacingData defaults() { return {}; }
    static TransferCardSpacingData recordPages();
    // Whether readers must follow a change from `old` to this: the gaps alone do not count.
    bool notifiesAgainst(const TransferCardSpacingData& old) const;
    bool operator==(const TransferCardSpacingData&) const = default;
};

// The spacing scope and its lookup for views:
//   TransferCardSpacingScope { spacing: TransferCardSpacing.recordPages; ... }
//   property var spacing: TransferCardSpacing.of(card)
class TransferCardSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(TransferCardSpacingData defaults READ defaults CONSTANT)
    Q_PROPERTY(TransferCardSpacingData recordPages READ recordPages CONSTANT)
public:
    using QObject::QObject;
    TransferCardSpacingData defaults() const { return TransferCardSpacingData::defaults(); }
    TransferCardSpacingData recordPages() const { return TransferCardSpacingData::recordPages(); }
    // The data of the nearest enclosing scope (an item whose `isTransferCardSpacingScope` is
    // true), else the defaults.
    Q_INVOKABLE TransferCardSpacingData of(QQuickItem* item) const;
};
