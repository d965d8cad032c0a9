#pragma once

#include "i18n/translator.h"
#include "records/card/transfer_card_command.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/toast/toast_sink.h"

// The record cards' commands over `actions` with error toasts on `toasts` (both must outlive
// it), the application's danger dialog and texts and no telemetry, for pictures and benchmarks.
class AppCardCommands {
public:
    AppCardCommands(TransferRecordActions& actions, ToastSink& toasts)
        : actions_(actions), toasts_(toasts) {}

    TransferCardCommandEnvironment environment() {
        return {.actions = actions_,
                .confirm = DialogHost::instance(),
                .toasts = toasts_,
                .texts = texts_};
    }

private:
    TransferRecordActions& actions_;
    ToastSink& toasts_;
    Translator texts_;
};
