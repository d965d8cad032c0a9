#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include "ombrel_rum/rum_json.h"

// The fields of a telemetry event: text keys in insertion order, plain values.
using RumFields = ombrel::Json;

// A plain value from a Qt value; anything that is not text, number, boolean,
// null, list or map becomes its text (a date-time its ISO form).
RumFields rumValue(const QVariant& value);

// Removes path-like and name-like keys at every depth; values that are not
// plain become their text.
RumFields sanitizeRumMap(const RumFields& map);
RumFields sanitizeRumValue(const RumFields& value);
bool isPrivateRumKey(const QString& key);

// Replaces ";", "=", line feeds and carriage returns by "_".
QString sanitizeRumText(QString text);

// Replaces the home folder prefix of every path in `text` by "~".
QString scrubHomeFolder(const QString& text, const QString& homeDir);

// "yyyy-MM-dd HH:mm:ss:zzz" of a local time.
QString formatRumLocalTimestamp(const QDateTime& localTime);
