#pragma once

#include <memory>

#include "i18n/translator.h"
#include "records/card/transfer_card_command.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/toast/app_desktop_toast.h"
#include "ui/toast/toast_controller.h"

// The record cards' commands over `actions` with error toasts on `toasts` (both must outlive them),
// the application's danger dialog and texts and no telemetry, for pictures and benchmarks.
inline TransferCardCommandEnvironment appCardCommands(TransferRecordActions& actions,
                                                      ToastController& toasts) {
    TransferCardCommandEnvironment environment;
    environment.actions = [&actions]() -> TransferRecordActions& { return actions; };
    environment.confirmStop = [](QString title, QString message, QString cancel, QString confirm) {
        return showAppDangerConfirmDialog(std::move(title), std::move(message), std::move(cancel),
                                          std::move(confirm));
    };
    environment.errorToast = [&toasts](const QString& message) {
        AppDesktopToast::show(toasts, message, AppToastKind::error);
    };
    environment.text = [translator = std::make_shared<Translator>()](const QString& key,
                                                                     const QVariantMap& params) {
        return translator->t(key, params);
    };
    return environment;
}
