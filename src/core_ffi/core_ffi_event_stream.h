#pragma once

#include <QMetaType>
#include <QObject>

#include "core2app/event.pb.h"

Q_DECLARE_METATYPE(core2app::Event)

// Every event the core posts, decoded, in posting order. Listeners see only
// events posted after they connected.
class CoreFfiEventStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void eventPosted(const core2app::Event& event);
};
