#pragma once

#include <QObject>
#include <QString>

// One table load in progress, shared by everyone who waits for it.
class PendingTableLoad : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QString error;  // empty when the table was stored

signals:
    void finished();
};
