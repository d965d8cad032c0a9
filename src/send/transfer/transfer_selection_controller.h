#pragma once

#include <QtQml/qqmlregistration.h>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

#include "common/async/turn_scheduler.h"
#include "common/time/clock.h"
#include "send/transfer/transfer_file_ops_service.h"
#include "send/transfer/transfer_selection_items_model.h"
#include "send/transfer/transfer_selection_state.h"

class PreviewFacade;
class RumEventSink;

// The send selection: what the user chose to send, the target device, the progress flags and
// one pending notice. Additions queue and are resolved off the UI thread in batches, in order;
// every state change happens on the UI thread, and a large addition enters the selection a
// bounded number of items per turn of the event loop.
//
// QML: the send page's services make one (so it outlives the page) and the page reads it from
// them. C++ tests build their own with fakes.
class TransferSelectionController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the send page's services")
    Q_PROPERTY(TransferSelectionItemsModel* items READ items CONSTANT)
    Q_PROPERTY(TransferSelectionItemsModel* listItems READ listItems CONSTANT)
    Q_PROPERTY(TransferSelectionItemsModel* mediaItems READ mediaItems CONSTANT)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY stateChanged)
    Q_PROPERTY(bool hasSelectedResources READ hasSelectedResources NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
    Q_PROPERTY(bool hasClipboardText READ hasClipboardText NOTIFY stateChanged)
    Q_PROPERTY(QString clipboardText READ clipboardText NOTIFY stateChanged)
    Q_PROPERTY(bool mediaExpanded READ mediaExpanded NOTIFY stateChanged)
    // "" when no device is chosen.
    Q_PROPERTY(QString selectedDeviceId READ selectedDeviceId NOTIFY stateChanged)
    Q_PROPERTY(bool isSending READ isSending NOTIFY stateChanged)
    Q_PROPERTY(bool isProcessingSelection READ isProcessingSelection NOTIFY stateChanged)
    Q_PROPERTY(int processingItemCount READ processingItemCount NOTIFY stateChanged)
    Q_PROPERTY(bool isProcessingDirectory READ isProcessingDirectory NOTIFY stateChanged)
    // Folder entries read so far by the running addition (updated a few times a second).
    Q_PROPERTY(qint64 scannedEntryCount READ scannedEntryCount NOTIFY stateChanged)
    // The pending notice: show it once as a toast, then call clearNotice(). noticeId 0 = none.
    Q_PROPERTY(qint64 noticeId READ noticeId NOTIFY stateChanged)
    Q_PROPERTY(QString noticeMessage READ noticeMessage NOTIFY stateChanged)
    // TransferNoticeKind number: 0 info, 1 success, 2 error.
    Q_PROPERTY(int noticeKind READ noticeKind NOTIFY stateChanged)
    Q_PROPERTY(QString previewSessionId READ previewSessionId CONSTANT)
public:
    struct Options {
        // Owned by the controller when it has no parent; the default one when null.
        PreviewFacade* preview = nullptr;
        // The file manager; the system's when null.
        FileRevealPlatform* revealPlatform = nullptr;
        // The wall time of the preview session id; null: the system clock.
        Clock* clock = nullptr;
        // How often the running addition publishes its folder progress.
        int progressIntervalMs = 100;
        // Where the queue and the insertion of new items yield; null: the event loop.
        TurnScheduler* turns = nullptr;
        // The most new items that one turn inserts.
        int insertBatchSize = 500;
    };

    // Reports to `telemetry`, which outlives the controller.
    TransferSelectionController(RumEventSink& telemetry, Options options,
                                QObject* parent = nullptr);
    explicit TransferSelectionController(RumEventSink& telemetry, QObject* parent = nullptr);
    ~TransferSelectionController() override;

    const TransferSelectionState& state() const { return state_; }
    bool isClosed() const { return closed_; }
    const QString& sessionId() const { return sessionId_; }

    // Queues an addition; completes when its batch was added (or with the batch's error).
    // While a send is being prepared it waits, and is added once the send has left. Ignored
    // after close.
    QCoro::Task<void> addPaths(QStringList paths, QString source,
                               bool isDirectorySelection = false);
    QCoro::Task<void> addPathsFromClipboardText(QString text);
    QCoro::Task<void> removeItem(QString path);
    QCoro::Task<void> clearSelection(bool showToast = true);
    // After a send that succeeded: clears what it took, the items and `sentText`; a text that
    // came in place of it during the send stays.
    QCoro::Task<void> clearSent(std::optional<QString> sentText);
    QCoro::Task<RevealPathResult> revealPath(QString path);
    // Completes queued additions with nothing, removes the thumbnails, refuses further changes.
    QCoro::Task<void> close();

    // Views (fire and forget). Sources: "文件" files, "目录" a folder, "拖拽" a drop.
    Q_INVOKABLE void add(const QStringList& paths, const QString& source,
                         bool isDirectorySelection = false);
    Q_INVOKABLE void remove(const QString& path);
    Q_INVOKABLE void clear(bool showToast = true);
    Q_INVOKABLE void reveal(const QString& path);

    Q_INVOKABLE void setClipboardText(const QString& text);
    Q_INVOKABLE void removeClipboardText();
    Q_INVOKABLE void selectDevice(const QString& deviceId);
    Q_INVOKABLE void clearSelectedDevice();
    Q_INVOKABLE void setSending(bool value);
    Q_INVOKABLE void setMediaExpanded();
    Q_INVOKABLE void clearNotice();

    TransferSelectionItemsModel* items() { return &allModel_; }
    TransferSelectionItemsModel* listItems() { return &listModel_; }
    TransferSelectionItemsModel* mediaItems() { return &mediaModel_; }
    int itemCount() const { return static_cast<int>(state_.items.size()); }
    bool hasSelectedResources() const { return state_.hasSelectedResources(); }
    bool canSend() const { return state_.canSend(); }
    bool hasClipboardText() const { return state_.clipboardText.has_value(); }
    QString clipboardText() const { return state_.clipboardText.value_or(QString()); }
    bool mediaExpanded() const { return state_.mediaExpanded; }
    QString selectedDeviceId() const { return state_.selectedDeviceId.value_or(QString()); }
    bool isSending() const { return state_.isSending; }
    bool isProcessingSelection() const { return state_.isProcessingSelection; }
    int processingItemCount() const { return static_cast<int>(state_.processingItemCount); }
    bool isProcessingDirectory() const { return state_.isProcessingDirectory; }
    qint64 scannedEntryCount() const { return state_.scannedEntryCount; }
    qint64 noticeId() const { return state_.notice ? state_.notice->id : 0; }
    QString noticeMessage() const { return state_.notice ? state_.notice->message : QString(); }
    int noticeKind() const { return state_.notice ? static_cast<int>(state_.notice->kind) : 0; }
    QString previewSessionId() const { return sessionId_; }

signals:
    // Every replacement of the state, also by an equal one.
    void stateChanged();

private:
    struct PendingAdd;

    void setState(TransferSelectionState next);
    void notify(const QString& message, TransferNoticeKind kind);
    QCoro::Task<void> drain();
    QCoro::Task<void> addQueuedPaths(std::vector<std::shared_ptr<PendingAdd>> batch);
    std::function<void(const QString&, bool, bool, const QString&)> previewCallback();
    // Every item of `paths` as loading, in one state change.
    void markLoading(const QStringList& paths);
    void applyPreviewReport(const QString& path, bool loading, const QString& previewPath);
    void completeQueued();

    Options options_;
    TurnScheduler& turns_;
    RumEventSink& telemetry_;
    PreviewFacade* preview_;
    std::unique_ptr<FileRevealPlatform> ownedReveal_;
    TransferFileOpsService fileOps_;
    QString sessionId_;
    TransferSelectionState state_;
    TransferSelectionItemsModel allModel_;
    TransferSelectionItemsModel listModel_;
    TransferSelectionItemsModel mediaModel_;
    std::deque<std::shared_ptr<PendingAdd>> queue_;
    bool draining_ = false;
    bool closed_ = false;
    qint64 noticeCounter_ = 0;
    // The running addition's folder walk: its progress, and the stop on close.
    std::shared_ptr<TransferFileOpsService::WalkControl> walk_;
    QTimer* progressTimer_;
    std::vector<std::shared_ptr<PendingAdd>> inFlight_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
