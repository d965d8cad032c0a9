#include "bootstrap/startup_warmup.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QThreadPool>

#include <set>
#include <utility>

#include "ui/theme/app_theme_tokens.h"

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

int loadFirstScreenFonts() {
    // The send page and the sidebar: titles, labels, captions and the buttons' texts.
    const AppTextStyles styles;
    const AppTextStyle shown[] = {styles.sectionTitle,      styles.body,
                                  styles.bodyEmphasized,    styles.caption,
                                  styles.captionEmphasized, styles.button};
    std::set<std::pair<int, int>> loaded;
    for (const AppTextStyle& style : shown) {
        // A text's font takes a whole pixel size, as the views' font bindings give it.
        const std::pair<int, int> key{int(style.pixelSize), style.weight};
        if (!loaded.insert(key).second) {
            continue;
        }
        QFont font;
        font.setPixelSize(key.first);
        font.setWeight(QFont::Weight(key.second));
        QFontMetricsF(font).horizontalAdvance(QStringLiteral("Plimo"));
    }
    return int(loaded.size());
}
