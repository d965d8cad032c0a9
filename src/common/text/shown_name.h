#pragma once

#include <QString>

// A name another device chose (its device name, a file or media name) as it may reach the
// screen: one line of plain text in its own order. Line breaks and other control characters
// become spaces, one for one; the bidirectional controls (embeddings, overrides, isolates and
// marks) are dropped, so no name can forge a second line or turn the text after it around.
QString shownName(const QString& name);
