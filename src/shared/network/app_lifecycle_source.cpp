#include "shared/network/app_lifecycle_source.h"

#include <QGuiApplication>

namespace {

class GuiAppLifecycleSource : public AppLifecycleSource {
public:
    GuiAppLifecycleSource() {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            connect(app, &QGuiApplication::applicationStateChanged, this,
                    [this](Qt::ApplicationState state) {
                        if (state == Qt::ApplicationActive) {
                            emit resumed();
                        }
                    });
        }
    }
};

}  // namespace

AppLifecycleSource& AppLifecycleSource::application() {
    static auto* source = new GuiAppLifecycleSource;
    return *source;
}
