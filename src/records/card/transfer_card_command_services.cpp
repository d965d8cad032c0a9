#include "transfer_card_command_services.h"

#include <QQmlEngine>

#include <stdexcept>

TransferCardCommandServices::TransferCardCommandServices(TransferCardCommandEnvironment environment,
                                                         QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    if (!environment_.actions || !environment_.confirmStop || !environment_.errorToast ||
        !environment_.text) {
        throw std::invalid_argument(
            "the card commands need their actions, stop question, error toast and texts");
    }
}

TransferCardCommands* TransferCardCommandServices::commands(QObject* card) const {
    if (card == nullptr) {
        return nullptr;
    }
    auto* commands = new TransferCardCommands(environment_, card);
    // The card owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(commands, QQmlEngine::CppOwnership);
    return commands;
}
