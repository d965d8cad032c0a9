#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Cache file name of a source file: FNV-1a 64 of "path|mtimeMs|size|v2", as signed
// hexadecimal padded with zeros to 16 characters. A changed file gets a new key.
QString stablePathKey(int64_t modifiedMs, int64_t size, const QString& path);

// "png" for PNG bytes, "jpg" for JPEG bytes, "png" otherwise.
QString guessImageExt(const QByteArray& bytes);
