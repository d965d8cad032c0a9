#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "records/card/transfer_card_command_services.h"
#include "records/model/record_list_dependencies.h"
#include "records/model/record_list_models.h"

// What the record pages work with: their lists over the application's gateway, event stream, ad
// controller and clock, made for each page, and the commands of their cards. The application
// hands one to the pages through the root view.
class RecordPageContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(TransferCardCommandServices* cardCommands READ cardCommands CONSTANT)
public:
    RecordPageContext(RecordListDependencies dependencies,
                      TransferCardCommandEnvironment cardEnvironment, QObject* parent = nullptr);

    const RecordListDependencies& dependencies() const { return deps_; }
    TransferCardCommandServices* cardCommands() const { return cardCommands_; }

    // A new list owned by `owner` (the page); it lives until the page goes.
    Q_INVOKABLE TransferRecordListModel* sendRecords(QObject* owner) const;
    Q_INVOKABLE TransferRecordListModel* receiveRecords(QObject* owner) const;

private:
    RecordListDependencies deps_;
    TransferCardCommandServices* cardCommands_ = nullptr;
};
