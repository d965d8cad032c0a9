#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <QCoro/QCoroTask>

#include "common/utils/logger/kernel_log_listener.h"
#include "core_ffi/core_ffi.h"
#include "core_ffi/core_library_location.h"
#include "native/bridge/ffi_call_manager.h"

namespace {

// Until there is a window: start the bridge against the transfer core and say what happened.
QCoro::Task<> startBridge(QTextStream& out) {
    const QString library = CoreFfi::client().libraryPath();
    out << "core library: " << library
        << (QFileInfo::exists(library) ? QString() : QStringLiteral(" (not found)")) << "\n";
    out << "starting the bridge: InitializePortApi, InitCore, StartNetwork\n";
    out.flush();

    const auto [ffiError, coreError] = co_await FFICallManager::instance().init();
    out << "bridge: " << ffiError.toString() << "\n";
    out << "core:   " << coreError.toString() << "\n";
    if (ffiError.isOk() && coreError.isOk()) {
        KernelLogListener::instance().init();
        out << "the transfer core is running\n";
    } else if (!QFileInfo::exists(library)) {
        out << "error: the transfer core library is missing; build plimo_core or place "
            << coreLibraryFileName() << " beside the program\n";
    } else {
        out << "error: the transfer core did not start\n";
    }
    out.flush();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Plimo"));
    QTextStream out(stdout);
    out << "Plimo\n";

    QTimer::singleShot(0, &app,
                       [&out] { startBridge(out).then([] { QCoreApplication::exit(0); }); });
    return app.exec();
}
