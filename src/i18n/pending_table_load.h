#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "common/error/result.h"

// One table load in progress, shared by everyone who waits for it.
class PendingTableLoad : public QObject {
    Q_OBJECT
public:
    // None while loading; then whether the table was stored, or why not.
    std::optional<Result<void, QString>> outcome;

signals:
    void finished();
};
