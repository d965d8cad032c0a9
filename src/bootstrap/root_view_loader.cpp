#include "bootstrap/root_view_loader.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <utility>

RootViewLoader::RootViewLoader(QQmlEngine& engine, QUrl url)
    : engine_(&engine), url_(std::move(url)) {}

RootViewLoader::~RootViewLoader() {
    delete preloading_.data();
}

void RootViewLoader::preload(std::function<void()> loaded) {
    if (preloading_ || created_ || !engine_) {
        return;
    }
    // The engine keeps the loaded types for every later component of the same file.
    preloading_ = new QQmlComponent(engine_, url_, QQmlComponent::Asynchronous, engine_);
    loaded_ = std::move(loaded);
    if (!preloading_->isLoading()) {
        preloadEnded();
        return;
    }
    QObject::connect(preloading_, &QQmlComponent::statusChanged, preloading_,
                     [this](QQmlComponent::Status status) {
                         if (status != QQmlComponent::Loading) {
                             preloadEnded();
                         }
                     });
}

void RootViewLoader::preloadEnded() {
    if (loaded_) {
        std::exchange(loaded_, {})();
    }
}

bool RootViewLoader::preloadDone() const {
    return preloading_ && !preloading_->isLoading();
}

Result<QObject*, QString> RootViewLoader::create(const QVariantMap& initialProperties) {
    if (!engine_) {
        return QStringLiteral("the QML engine is gone");
    }
    created_ = true;
    // Waits for a load still running in the background, else loads now.
    QQmlComponent component(engine_, url_, QQmlComponent::PreferSynchronous);
    // The background load has ended with this one, though it may not have said so yet.
    preloadEnded();
    delete preloading_.data();
    if (component.isError()) {
        return component.errorString();
    }
    QObject* object = component.createWithInitialProperties(initialProperties);
    if (object == nullptr) {
        return component.errorString().isEmpty()
                   ? QStringLiteral("the root view could not be created")
                   : component.errorString();
    }
    return object;
}
