#include "bootstrap/startup_warmup.h"

#include <QFontDatabase>
#include <QThreadPool>

void beginStartupWarmup() {
    // The first text the shell lays out needs the font database; filling it reads the font
    // configuration and scans the font folders, which can run while the core starts.
    QThreadPool::globalInstance()->start([] { QFontDatabase::families(); });
}
