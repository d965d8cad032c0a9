#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;

// Views take their texts with qsTrId (a count as its second argument picks the form and fills
// {count}); this puts in the other named placeholders:
//   text: Texts.fill(qsTrId("desktopShell.itemCountAndSize", n), {size: root.sizeText})
class Texts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Texts(QObject* parent = nullptr);
    static Texts* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The text with each parameter put in at its "{name}" placeholders; whole numbers are
    // written in plain digits, and a placeholder without a parameter stays as written.
    Q_INVOKABLE QString fill(const QString& text, const QVariantMap& params) const;
};
