#pragma once

#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

#include "common/error/result.h"

class QObject;
class QQmlComponent;
class QQmlEngine;

// Loads the root view's component and creates the view from it. preload() starts loading its
// types and imports on the engine's loader thread, so that work overlaps the steps before the
// mount; create() then only waits for what is left and builds the object.
class RootViewLoader {
public:
    RootViewLoader(QQmlEngine& engine, QUrl url);
    ~RootViewLoader();
    RootViewLoader(const RootViewLoader&) = delete;
    RootViewLoader& operator=(const RootViewLoader&) = delete;

    // Starts loading in the background; again or after create(): nothing. `loaded` is called on
    // this thread once that load has finished, well or not, also while create() waits for it.
    void preload(std::function<void()> loaded = {});
    // True once a background load has finished, well or not.
    bool preloadDone() const;

    // The view with the given initial properties, owned by the caller; the engine's errors when
    // the component cannot be loaded or built.
    Result<QObject*, QString> create(const QVariantMap& initialProperties);

private:
    void preloadEnded();

    QPointer<QQmlEngine> engine_;
    QUrl url_;
    QPointer<QQmlComponent> preloading_;
    bool created_ = false;
    std::function<void()> loaded_;
};
