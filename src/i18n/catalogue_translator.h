#pragma once

#include "i18n/locale_settings.h"

#include <QString>
#include <QTranslator>

// The catalogue as Qt's own translation lookup sees it: the id of a text (qsTrId("nav.sent"),
// qtTrId) answers the current language's text. With a count (n >= 0) the form for that count
// is picked and its {count} filled with n; other placeholders stay for the caller to fill.
// Any other id answers empty, so the next translator or the id itself answers. Reads the
// current table, so it answers in a new language as soon as the table changes; used on the
// UI thread.
class CatalogueTranslator : public QTranslator {
    Q_OBJECT
public:
    explicit CatalogueTranslator(LocaleSettings& settings, QObject* parent = nullptr);

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }

    // Installs one translator over `settings` on the application, once per settings and for
    // as long as they live, and from then on tells the application (QEvent::LanguageChange)
    // when its texts change.
    static void installOnApplication(LocaleSettings& settings);

private:
    LocaleSettings& settings_;
};
