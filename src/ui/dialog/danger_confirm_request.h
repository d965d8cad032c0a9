#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

#include "ui/dialog/danger_confirm.h"

// One question of the danger dialog. The dialog answers it exactly once: confirm() gives
// true; cancel(), a tap outside and the keyboard's close give false.
class DangerConfirmRequest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Asked through DialogHost")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)
    Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)
public:
    DangerConfirmRequest(QString title, QString message, QString cancelLabel, QString confirmLabel,
                         QObject* parent = nullptr);

    QString title() const { return title_; }
    QString message() const { return message_; }
    QString cancelLabel() const { return cancelLabel_; }
    QString confirmLabel() const { return confirmLabel_; }

    Q_INVOKABLE void confirm() { answer(true); }
    Q_INVOKABLE void cancel() { answer(false); }
    // Closed without either button.
    Q_INVOKABLE void dismiss() { answer(std::nullopt); }

    bool isAnswered() const { return answered_; }
    // True only when the confirm button answered.
    bool confirmed() const { return answer_.value_or(false); }

signals:
    void finished(bool confirmed);

private:
    void answer(std::optional<bool> value);

    QString title_, message_, cancelLabel_, confirmLabel_;
    std::optional<bool> answer_;
    bool answered_ = false;
};

// Where the danger dialog is shown: the dialog layer of the root view presents every request
// asked here.
class DialogHost : public QObject, public DangerConfirm {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool presenterAttached READ presenterAttached WRITE setPresenterAttached NOTIFY
                   presenterAttachedChanged)
public:
    // Not default-constructible, so QML takes the process instance from create().
    explicit DialogHost(QObject* parent) : QObject(parent) {}
    // The application's host (see ProcessService).
    static DialogHost& instance();
    static DialogHost* create(class QQmlEngine*, class QJSEngine*);

    bool presenterAttached() const { return presenterAttached_; }
    void setPresenterAttached(bool attached);

    QCoro::Task<bool> confirmDanger(QString title, QString message, QString cancelLabel,
                                    QString confirmLabel) override;

signals:
    void presenterAttachedChanged();
    void dangerConfirmRequested(DangerConfirmRequest* request);

private:
    bool presenterAttached_ = false;
};

// Asks the user to confirm a destructive action; true only when the confirm button was
// pressed. With no dialog layer on screen nothing can be confirmed: false.
QCoro::Task<bool> showAppDangerConfirmDialog(QString title, QString message, QString cancelLabel,
                                             QString confirmLabel,
                                             DialogHost& host = DialogHost::instance());
