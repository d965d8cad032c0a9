#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "monitoring/habit_rum_reporter.h"
#include "ui/toast/toast_kind.h"
#include "ui/transfer_id_text.h"

class CoreRequests;
class ToastSink;
class CoreEvents;

// One incoming transfer as its prompt shows it: the record and sender as read at intake.
struct DesktopIncomingPromptData {
    qint64 transferId = 0;
    // The sender's name and platform number; "" and 0 when the sender was not found.
    QString senderName;
    int senderPlatform = 0;
    qint64 itemCount = 0;  // top-level items
    qint64 totalSize = 0;  // bytes
};

// The incoming-transfer prompts of the shell: every new incoming transfer that is still pending
// becomes one prompt, shown one at a time over every page; the others wait in a queue. A prompt
// follows its record: once the transfer no longer waits for an answer (answered on its card,
// cancelled by its sender), its prompt goes.
//
// QML: the application's one, handed to the prompt layer through the root view. The view binds to
// the active* properties and pendingCount and calls accept(), reject() and dismiss() for the prompt
// on screen.
class DesktopIncomingPromptController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(bool hasActivePrompt READ hasActivePrompt NOTIFY activePromptChanged)
    // The id as its decimal text.
    Q_PROPERTY(QString activeTransferId READ activeTransferIdText NOTIFY activePromptChanged)
    // The sender's name; "" when unknown (the view shows "Unknown device").
    Q_PROPERTY(QString activeSenderName READ activeSenderName NOTIFY activePromptChanged)
    Q_PROPERTY(int activeSenderPlatform READ activeSenderPlatform NOTIFY activePromptChanged)
    Q_PROPERTY(int activeItemCount READ activeItemCount NOTIFY activePromptChanged)
    Q_PROPERTY(QString activeSizeText READ activeSizeText NOTIFY activePromptChanged)
    // Prompts waiting behind the shown one.
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY queueChanged)

public:
    // Runs `callback` once after the next frame has been drawn.
    using NextFrame = std::function<void(std::function<void()> callback)>;
    // Without events no prompt comes. How a decision went is told on `toasts`; `caller`,
    // `telemetry` and `toasts` outlive the controller.
    DesktopIncomingPromptController(CoreRequests& caller, CoreEvents* events, NextFrame nextFrame,
                                    RumEventSink& telemetry, ToastSink& toasts,
                                    QObject* parent = nullptr);
    ~DesktopIncomingPromptController() override;

    // After the next frame of the application's window; on the next turn of the loop without one.
    static void afterNextFrame(std::function<void()> callback);

    bool hasActivePrompt() const { return active_.has_value(); }
    qint64 activeTransferId() const { return active_ ? active_->transferId : 0; }
    QString activeTransferIdText() const { return TransferIdText::format(activeTransferId()); }
    QString activeSenderName() const;
    int activeSenderPlatform() const;
    int activeItemCount() const;
    QString activeSizeText() const;
    int pendingCount() const { return static_cast<int>(queue_.size()); }
    const std::optional<DesktopIncomingPromptData>& activePrompt() const { return active_; }
    const QList<DesktopIncomingPromptData>& queue() const { return queue_; }

    // Takes a transfer up for a prompt (each id once while it stays pending).
    void enqueuePromptByTransferId(qint64 transferId);
    QCoro::Task<void> enqueuePromptByTransferIdAsync(qint64 transferId);

    // The prompt on screen: accept, reject or close it.
    Q_INVOKABLE void accept();
    Q_INVOKABLE void reject();
    Q_INVOKABLE void dismiss();

    QCoro::Task<void> handleAccept(DesktopIncomingPromptData prompt);
    QCoro::Task<void> handleReject(DesktopIncomingPromptData prompt);
    // Closes the prompt on screen; shows the next one after the next frame.
    void dismissActivePrompt(bool userDismissed = true);

signals:
    void activePromptChanged();
    void queueChanged();

private:
    QCoro::Task<void> decide(DesktopIncomingPromptData prompt, bool accept);
    void drainPromptQueue();
    void closePromptOf(qint64 transferId);
    // Reads the record of a prompted transfer that changed; drops its prompt unless it waits.
    QCoro::Task<void> followRecord(qint64 transferId);
    bool holdsPromptOf(qint64 transferId) const;

    CoreRequests& caller_;
    NextFrame nextFrame_;
    RumEventSink& telemetry_;
    ToastSink& toasts_;
    HabitRumReporter habit_;
    QSet<qint64> promptedTransferIds_;
    QList<DesktopIncomingPromptData> queue_;
    std::optional<DesktopIncomingPromptData> active_;
    bool isShowingPrompt_ = false;
    bool drainScheduled_ = false;
    QMetaObject::Connection newReceivedSubscription_;
    QMetaObject::Connection recordChangedSubscription_;
};
