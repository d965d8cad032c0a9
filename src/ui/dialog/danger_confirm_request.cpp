/*
 * Carries one danger confirmation from C++ to the view and back. showAppDangerConfirmDialog makes
 * a request parented to the DialogHost and announces it through dangerConfirmRequested for the
 * presenter to show. It then awaits the request's single finished signal.
 */
#include "ui/dialog/danger_confirm_request.h"

#include "common/process/process_service.h"

#include <QCoroSignal>
#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

DangerConfirmRequest::DangerConfirmRequest(QString title, QString message, QString cancelLabel,
                                           QString confirmLabel, QObject* parent)
    : QObject(parent),
      title_(std::move(title)),
      message_(std::move(message)),
      cancelLabel_(std::move(cancelLabel)),
      confirmLabel_(std::move(confirmLabel)) {}

void DangerConfirmRequest::answer(std::optional<bool> value) {
    // Later answers are ignored, so finished is emitted at most once.
    if (answered_) {
        return;
    }
    answered_ = true;
    answer_ = value;
    emit finished(confirmed());
}

DialogHost& DialogHost::instance() {
    return ProcessService<DialogHost>::current();
}

DialogHost* DialogHost::create(QQmlEngine*, QJSEngine*) {
    DialogHost* host = &instance();
    // The process-wide host is not the QML engine's to delete.
    QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
    return host;
}

QCoro::Task<bool> DialogHost::confirmDanger(QString title, QString message, QString cancelLabel,
                                            QString confirmLabel) {
    return showAppDangerConfirmDialog(std::move(title), std::move(message), std::move(cancelLabel),
                                      std::move(confirmLabel), *this);
}

void DialogHost::setPresenterAttached(bool attached) {
    if (attached != presenterAttached_) {
        presenterAttached_ = attached;
        emit presenterAttachedChanged();
    }
}

QCoro::Task<bool> showAppDangerConfirmDialog(QString title, QString message, QString cancelLabel,
                                             QString confirmLabel, DialogHost& host) {
    if (!host.presenterAttached()) {
        co_return false;
    }
    QPointer<DangerConfirmRequest> request =
        new DangerConfirmRequest(std::move(title), std::move(message), std::move(cancelLabel),
                                 std::move(confirmLabel), &host);
    emit host.dangerConfirmRequested(request);
    // The request may be answered, or deleted, while the signal is being emitted. Awaiting a
    // finished signal that was already emitted would never resume.
    if (request && !request->isAnswered()) {
        co_await qCoro(request.data(), &DangerConfirmRequest::finished);
    }
    // A request that was destroyed counts as not confirmed.
    const bool confirmed = request && request->confirmed();
    if (request) {
        // Freed here, since the host would otherwise keep every request as a child.
        request->deleteLater();
    }
    co_return confirmed;
}
