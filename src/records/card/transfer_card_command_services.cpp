/*
 * Gives QML a new command object for each card it asks about. Each object is built over the one
 * shared environment and parented to that card, and a null card gives back null.
 */
#include "transfer_card_command_services.h"

#include <QQmlEngine>

TransferCardCommandServices::TransferCardCommandServices(TransferCardCommandEnvironment environment,
                                                         QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {}

TransferCardCommands* TransferCardCommandServices::commands(QObject* card) const {
    if (card == nullptr) {
        return nullptr;
    }
    auto* commands = new TransferCardCommands(environment_, card);
    // The card owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(commands, QQmlEngine::CppOwnership);
    return commands;
}
