/*
 * Reports each return to the active state by watching the GUI application's state changes. The
 * first activation is not reported. One source is shared by the whole process.
 */
#include "shared/network/app_lifecycle_source.h"

#include <QGuiApplication>

namespace {

class GuiAppLifecycleSource : public AppLifecycleSource {
public:
    GuiAppLifecycleSource() {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // The first activation of a starting program is no return to the resumed state.
            wasActive_ = app->applicationState() == Qt::ApplicationActive;
            connect(app, &QGuiApplication::applicationStateChanged, this,
                    [this](Qt::ApplicationState state) {
                        if (state != Qt::ApplicationActive) {
                            return;
                        }
                        // Example: a program starting inactive turns Active and only sets the
                        // flag; after Inactive then Active again, resumed fires.
                        if (wasActive_) {
                            emit resumed();
                        }
                        wasActive_ = true;
                    });
        }
    }

private:
    bool wasActive_ = false;
};

}  // namespace

AppLifecycleSource& AppLifecycleSource::application() {
    // Made on the first call and never deleted, so the returned reference stays valid until exit.
    static auto* source = new GuiAppLifecycleSource;
    return *source;
}
