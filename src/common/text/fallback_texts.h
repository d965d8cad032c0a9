#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <utility>

// The English texts needed before the text catalogue is available.
// Unknown keys answer the key itself.
QString lookupText(QStringView key);

// Replaces each "{name}" in `text` with its value, in one pass (values are not re-scanned).
QString fillParams(const QString& text,
                   std::initializer_list<std::pair<QStringView, QString>> params);
