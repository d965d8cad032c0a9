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

// Replaces every absolute path (also "~/..." and drive-letter paths) and file:// URL in
// `text` by "<path>", every other URL but qrc: resources by "<url>", and every file
// name with an extension, bare or in a relative path, by "<file>". A path may hold
// spaces where they are inside a folder name or before the file's extension, or
// where the whole path is quoted.
QString scrubPathsAndFileNames(const QString& text);

// "yyyy-MM-dd HH:mm:ss:zzz" of a local time.
QString formatRumLocalTimestamp(const QDateTime& localTime);
