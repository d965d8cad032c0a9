/*
 * Backs the QML Texts singleton: fill turns the map into ViewTextArgs and passes its args to
 * fillTemplate.
 */
#include "ui/texts.h"

#include "i18n/text_template.h"
#include "i18n/view_text_args.h"

Texts::Texts(QObject* parent) : QObject(parent) {}

Texts* Texts::create(QQmlEngine*, QJSEngine*) {
    return new Texts();
}

QString Texts::fill(const QString& text, const QVariantMap& params) const {
    const ViewTextArgs args(params);
    return fillTemplate(text, args.args());
}
