/*
 * Makes a record list model for a page on request, over the shared dependencies. The constructor
 * refuses to build without a gateway and a clock, by throwing std::invalid_argument. Each call
 * returns a new model parented to the given owner and marked as C++-owned for QML. It also holds
 * the card command services as a child object.
 */
#include "records/model/record_list_services.h"

#include <QQmlEngine>

#include <stdexcept>

namespace {

template <class Model>
Model* ownedBy(Model* model) {
    // The page owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}

}  // namespace

RecordListServices::RecordListServices(RecordListDependencies dependencies,
                                       TransferCardCommandEnvironment cardEnvironment,
                                       QObject* parent)
    : QObject(parent), deps_(dependencies) {
    if (deps_.caller == nullptr || deps_.clock == nullptr) {
        throw std::invalid_argument("the record lists need a gateway and a clock");
    }
    // Parented to this object, so Qt deletes the card commands along with it.
    cardCommands_ = new TransferCardCommandServices(std::move(cardEnvironment), this);
}

SendRecordListModel* RecordListServices::sendRecords(QObject* owner) const {
    return ownedBy(new SendRecordListModel(deps_, owner));
}

ReceiveRecordListModel* RecordListServices::receiveRecords(QObject* owner) const {
    return ownedBy(new ReceiveRecordListModel(deps_, owner));
}
