#pragma once

#include <QCoroTask>

#include "common/time/clock.h"
#include "monitoring/rum_event_sink.h"
#include "send/send_page_services.h"
#include "send/transfer_page_controller.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/toast/app_desktop_toast.h"
#include "ui/toast/toast_controller.h"

// The send page's services with toasts on `toasts`, telemetry to `telemetry` (both must outlive
// them) and the application's danger dialog, whose sends fail without reaching a core: for QML
// tests and pictures.
inline TransferPageController::Services offlineSendServices(ToastController& toasts,
                                                            RumEventSink& telemetry) {
    TransferPageController::Services services;
    services.sendFiles = [](TransferSendParams) -> QCoro::Task<TransferSendResult> {
        co_return TransferSendFailure{TransferSendFailureType::ffiError, std::nullopt};
    };
    services.sendText = [](std::optional<QString>, QString) -> QCoro::Task<Result<void, QString>> {
        co_return QStringLiteral("no core");
    };
    services.telemetry = &telemetry;
    useDesktopUi(services, toasts);
    return services;
}
