#pragma once

#include <QCoroTask>
#include <QString>

// Asks the user to confirm a destructive action: the dialog layer of the root view, a fake in
// tests.
class DangerConfirm {
public:
    virtual ~DangerConfirm() = default;
    // True only when the confirm button was pressed.
    virtual QCoro::Task<bool> confirmDanger(QString title, QString message, QString cancelLabel,
                                            QString confirmLabel) = 0;
};
