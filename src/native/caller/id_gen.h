#pragma once

#include <QString>
#include <QUuid>

// Request ids: a fresh random UUID version 4 in its 36-character text form.
class IDGen {
public:
    static QString uuidV4() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};
