#include "bootstrap/root_view_loader.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <stdexcept>

RootViewLoader::RootViewLoader(QQmlEngine& engine, QUrl url)
    : engine_(&engine), url_(std::move(url)) {}

RootViewLoader::~RootViewLoader() {
    delete preloading_.data();
}

void RootViewLoader::preload() {
    if (preloading_ || created_ || !engine_) {
        return;
    }
    // The engine keeps the loaded types for every later component of the same file.
    preloading_ = new QQmlComponent(engine_, url_, QQmlComponent::Asynchronous, engine_);
}

bool RootViewLoader::preloadDone() const {
    return preloading_ && !preloading_->isLoading();
}

QObject* RootViewLoader::create(const QVariantMap& initialProperties) {
    if (!engine_) {
        throw std::runtime_error("the QML engine is gone");
    }
    created_ = true;
    // Waits for a load still running in the background, else loads now.
    QQmlComponent component(engine_, url_, QQmlComponent::PreferSynchronous);
    delete preloading_.data();
    if (component.isError()) {
        throw std::runtime_error(component.errorString().toStdString());
    }
    QObject* object = component.createWithInitialProperties(initialProperties);
    if (object == nullptr) {
        throw std::runtime_error(component.errorString().isEmpty()
                                     ? "the root view could not be created"
                                     : component.errorString().toStdString());
    }
    return object;
}
