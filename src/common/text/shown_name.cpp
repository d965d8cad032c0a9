/*
 * Turns a name from another device into one display line: bidirectional controls are dropped and
 * each line-breaking character becomes one space.
 */
#include "common/text/shown_name.h"

namespace {

bool isBidiControl(char16_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool breaksTheLine(QChar c) {
    // Other_Control includes tab and the C0 and C1 controls, so a tab also becomes a space.
    return c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029) ||
           c == QChar(0x0085);
}

}  // namespace

QString shownName(const QString& name) {
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        if (isBidiControl(c.unicode())) {
            continue;
        }
        shown.append(breaksTheLine(c) ? QChar(u' ') : c);
    }
    return shown;
}
