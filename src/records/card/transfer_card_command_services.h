#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "transfer_card_command.h"

// Makes the command objects of the record cards over one environment: the application's, or in
// tests one over fake actions. The record pages hand it down to each card.
class TransferCardCommandServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
public:
    explicit TransferCardCommandServices(TransferCardCommandEnvironment environment,
                                         QObject* parent = nullptr);

    // The commands of `card`, owned by it; none without a card.
    Q_INVOKABLE TransferCardCommands* commands(QObject* card) const;

private:
    TransferCardCommandEnvironment environment_;
};
