/*
 * Gives QML the record pages' shared state. It creates a fresh send or receive list model for each
 * page from the stored dependencies, and it holds one set of card commands as a child object. Each
 * list is returned as its TransferRecordListModel base, parented to the requesting page and kept
 * in C++ ownership.
 */
#include "records/model/record_page_context.h"

#include <QQmlEngine>

namespace {

template <class Model>
Model* ownedBy(Model* model) {
    // The page owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

}  // namespace

RecordPageContext::RecordPageContext(RecordListDependencies dependencies,
                                     TransferCardCommandEnvironment cardEnvironment,
                                     QObject* parent)
    : QObject(parent),
      deps_(dependencies),
      cardCommands_(new TransferCardCommandServices(cardEnvironment, this)) {}

TransferRecordListModel* RecordPageContext::sendRecords(QObject* owner) const {
    return ownedBy(new SendRecordListModel(deps_, owner));
}

TransferRecordListModel* RecordPageContext::receiveRecords(QObject* owner) const {
    return ownedBy(new ReceiveRecordListModel(deps_, owner));
}
