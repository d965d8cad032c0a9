/*
 * Generates a random version-4-style id by filling a fixed pattern one character at a time.
 */
#include "ombrel_rum/rum_install_id.h"

#include <QRandomGenerator>

namespace ombrel {

QString makeInstallId() {
    static const char pattern[] = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    static const char digits[] = "0123456789abcdef";
    auto* random = QRandomGenerator::global();
    QString id;
    id.reserve(static_cast<int>(sizeof(pattern)));
    for (const char* p = pattern; *p != 0; ++p) {
        const char c = *p;
        // A random value is drawn for every position, literals included; for y, r & 0x3 | 0x8 maps
        // it into 8–11, the hex digits 8 to b.
        const int r = static_cast<int>(random->bounded(16));
        if (c == 'x') {
            id += QLatin1Char(digits[r]);
        } else if (c == 'y') {
            id += QLatin1Char(digits[(r & 0x3) | 0x8]);
        } else {
            id += QLatin1Char(c);
        }
    }
    return id;
}

}  // namespace ombrel
