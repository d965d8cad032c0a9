/*
 * Forwards translation changes to changed, which refreshes revision and languageTag bindings in
 * QML.
 */
#include "presentation/common/widgets/texts.h"

Texts::Texts(QObject* parent) : QObject(parent) {
    connect(&translator_, &Translator::translationsChanged, this, &Texts::changed);
}

Texts* Texts::create(QQmlEngine*, QJSEngine*) {
    return new Texts();
}
