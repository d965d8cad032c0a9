#pragma once

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

// Hands `object`, made in C++ for a page made by QML, to that page: it goes with `page` (its
// parent), lives in the page's QML context (so it reaches the page's engine) and is never
// collected by the script that asked for it. Returns `object`.
template <class T>
T* ownedByPage(T* object, QObject* page) {
    if (QQmlContext* context = qmlContext(page)) {
        QQmlEngine::setContextForObject(object, context);
    }
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}
