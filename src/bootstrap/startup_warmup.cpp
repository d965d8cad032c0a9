#include "bootstrap/startup_warmup.h"

#include <QFont>
#include <QFontMetricsF>
#include <QThreadPool>

void beginStartupWarmup() {
    QThreadPool::globalInstance()->start([] {
        // Measuring a word fills the font database (the font configuration and the font folders)
        // and finds the default font's fallbacks, plain and bold as the shell's first texts are.
        // Both are kept for the whole process; the UI thread's texts then only load their faces.
        QFont font;
        QFontMetricsF(font).horizontalAdvance(QStringLiteral("Plimo"));
        font.setBold(true);
        QFontMetricsF(font).horizontalAdvance(QStringLiteral("Plimo"));
    });
}
