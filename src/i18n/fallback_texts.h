#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <utility>

// The current catalogue's text of a dotted key, placeholders included (English until a
// language is chosen). Unknown keys answer the key itself.
QString lookupText(QStringView key);

// Replaces each "{name}" in `text` with its value, in one pass (values are not re-scanned).
QString fillParams(const QString& text,
                   std::initializer_list<std::pair<QStringView, QString>> params);
