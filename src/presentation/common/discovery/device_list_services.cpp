/*
 * Hands out device list models that share one core request channel and one event channel.
 */
#include "presentation/common/discovery/device_list_services.h"

#include <QQmlEngine>

DeviceListServices::DeviceListServices(CoreRequests& caller, CoreEvents& events, QObject* parent)
    : QObject(parent), caller_(caller), events_(events) {}

DeviceListModel* DeviceListServices::deviceList(QObject* owner) const {
    // Each call makes a new model with owner as its parent, and the model is deleted along with
    // it.
    auto* model = new DeviceListModel(caller_, events_, owner);
    // The page owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}
