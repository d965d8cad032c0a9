#pragma once

#include <QString>
#include <QUuid>

// A fresh random UUID (version 4) in its 36-character text form, without braces.
inline QString randomUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
