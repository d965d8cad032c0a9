#include "bootstrap/startup_warmup.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QThreadPool>

void beginStartupWarmup() {
    QThreadPool::globalInstance()->start([] {
        // The plug-in that the base QML import brings in, loaded ahead while the UI thread makes
        // the engine: the QML loader finds it loaded. It stays for the process.
        QPluginLoader(QLibraryInfo::path(QLibraryInfo::QmlImportsPath) +
                      QStringLiteral("/QtQml/WorkerScript/workerscriptplugin"))
            .load();
    });
    QThreadPool::globalInstance()->start([] {
        // Measuring a word fills the font database (the font configuration and the font folders)
        // and finds the default font's fallbacks. Both are kept for the whole process; the UI
        // thread's texts then only load their faces.
        QFont font;
        QFontMetricsF(font).horizontalAdvance(QStringLiteral("Plimo"));
    });
}
