#pragma once

#include <QLocale>

// Qt's own texts (the built-in chooser's "Open" and "Cancel") in `locale`: installs Qt's
// translations for it on the application, in place of those of another language. A language
// Qt has no translations for leaves Qt's English. Meant for the moment a chooser opens, so a
// run that never opens one never loads them. Whether a translation for `locale` is in force.
bool useQtOwnTextsIn(const QLocale& locale);
