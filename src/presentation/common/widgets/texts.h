#pragma once

#include "i18n/translator.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQmlEngine;
class QJSEngine;

// The text catalogue for views. Bindings read `revision` so they follow a change of language:
//   text: Texts.revision, Texts.t("nav.sent")
class Texts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(QString languageTag READ languageTag NOTIFY changed)
public:
    explicit Texts(QObject* parent = nullptr);
    static Texts* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    int revision() const { return translator_.revision(); }
    QString languageTag() const { return translator_.languageTag(); }
    Q_INVOKABLE QString t(const QString& key, const QVariantMap& params = {}) const {
        return translator_.t(key, params);
    }

signals:
    void changed();

private:
    Translator translator_;
};
