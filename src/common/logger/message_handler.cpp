#include "common/logger/message_handler.h"

#include <cstring>
#include <mutex>

#include "common/logger/app_logger.h"
#include "common/logger/file_log_sink.h"

Q_LOGGING_CATEGORY(lcAppLog, "plimo.app", QtInfoMsg)

namespace {

QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (context.category != nullptr &&
        std::strcmp(context.category, lcAppLog().categoryName()) == 0) {
        AppLogger::instance().sink().write(message);
        return;
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

}  // namespace

void installMessageHandler() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(&handleMessage); });
}
