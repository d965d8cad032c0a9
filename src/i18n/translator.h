#pragma once

#include "i18n/locale_settings.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

// Texts by dotted key with named parameters: the translator, or key names in tests.
class TextCatalogue {
public:
    virtual ~TextCatalogue() = default;
    virtual QString text(const QString& key, const QVariantMap& params) const = 0;
};

// The catalogue for code that makes texts for views by dotted key; translationsChanged (and
// a new `revision`) tells when the current table changes. Views themselves use qsTrId.
class Translator : public QObject, public TextCatalogue {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY translationsChanged)
    Q_PROPERTY(QString languageTag READ languageTag NOTIFY translationsChanged)
public:
    explicit Translator(LocaleSettings& settings, QObject* parent = nullptr);
    // In the application's language; the built-in English texts where the process has none.
    explicit Translator(QObject* parent = nullptr);

    int revision() const { return revision_; }
    // The tag of the language whose table is in force, as "pt-BR".
    QString languageTag() const;

    // The text of a dotted key with named parameters put in ({"count": 3}). Whole numbers are
    // written in plain digits. A key no table has answers the key itself, so a label is never
    // empty; a missing parameter keeps its placeholder.
    Q_INVOKABLE QString t(const QString& key, const QVariantMap& params = {}) const;
    QString text(const QString& key, const QVariantMap& params) const override {
        return t(key, params);
    }

signals:
    void translationsChanged();

private:
    Translator(LocaleSettings* settings, QObject* parent);
    const Translations& translations() const;

    LocaleSettings* settings_ = nullptr;
    int revision_ = 0;
};
