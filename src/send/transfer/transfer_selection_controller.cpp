/*
 * Keeps the send page's selection state (items, clipboard text, chosen device, notices, busy
 * flags) and feeds the items to three models filtered as all, list and media. Additions are queued
 * as PendingAdd entries and drained one batch per event-loop turn. Each batch is deduplicated and
 * resolved off the UI thread, inserted in slices, reported to telemetry and then given preview
 * warm-ups. While isSending is set, additions wait in the queue until setSending(false) drains
 * them. A shared alive_ flag, checked after each await, and closed_ guard against the controller
 * having gone or closed meanwhile.
 */
#include "send/transfer/transfer_selection_controller.h"

#include <QCoro/QCoroFuture>
#include <QSet>
#include <QUrl>

#include <stdexcept>

#include "common/async/completion.h"
#include "common/logger/app_logger.h"
#include "i18n/locale_settings.h"
#include "media/preview/preview_facade.h"
#include "monitoring/habit_rum_reporter.h"
#include "send/transfer/transfer_selection_additions.h"

struct TransferSelectionController::PendingAdd {
    QStringList paths;
    QString source;
    bool isDirectorySelection = false;
    // Null when the batch was added (or dropped); the batch's error otherwise.
    Completion<std::exception_ptr> done;
};

TransferSelectionController::TransferSelectionController(RumEventSink& telemetry, QObject* parent)
    : TransferSelectionController(telemetry, Options(), parent) {}

TransferSelectionController::TransferSelectionController(RumEventSink& telemetry, Options options,
                                                         QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      turns_(options_.turns != nullptr ? *options_.turns : TurnScheduler::eventLoop()),
      telemetry_(telemetry),
      preview_(options_.preview != nullptr ? options_.preview : new PreviewFacade(this)),
      ownedReveal_(options_.revealPlatform == nullptr ? makeDesktopFileRevealPlatform() : nullptr),
      fileOps_(options_.revealPlatform != nullptr ? options_.revealPlatform : ownedReveal_.get()),
      allModel_(TransferSelectionItemsModel::Filter::all),
      listModel_(TransferSelectionItemsModel::Filter::list),
      mediaModel_(TransferSelectionItemsModel::Filter::media),
      progressTimer_(new QTimer(this)) {
    // A given facade with no parent is adopted, so it is deleted with the controller; one that
    // already has a parent stays with that parent.
    if (preview_->parent() == nullptr) {
        preview_->setParent(this);
    }
    const qint64 now = (options_.clock != nullptr ? *options_.clock : Clock::system()).nowMs();
    // The session id ties preview warm-ups and clears to this controller: "desktop_" followed by
    // the clock's milliseconds.
    sessionId_ = QStringLiteral("desktop_") + QString::number(now);
    progressTimer_->setInterval(options_.progressIntervalMs);
    // The timer polls the worker's entry count and republishes it only when it has changed, so
    // scan progress shows without the worker touching UI state.
    connect(progressTimer_, &QTimer::timeout, this, [this] {
        if (!walk_ || !state_.isProcessingSelection) {
            return;
        }
        const qint64 read = walk_->entriesRead.load(std::memory_order_relaxed);
        if (read != state_.scannedEntryCount) {
            setState(state_.copyWith({.scannedEntryCount = read}));
        }
    });
}

// Sets alive_ false first, so each suspended coroutine returns at its next check. It then stops a
// running walk, clears the preview session unless close already did, and completes waiting
// additions so their awaiters resume without an error.
TransferSelectionController::~TransferSelectionController() {
    *alive_ = false;
    if (walk_) {
        walk_->cancelled = true;
    }
    if (!closed_) {
        closed_ = true;
        preview_->clearSession(sessionId_);
    }
    completeQueued();
}

void TransferSelectionController::setState(TransferSelectionState next) {
    // After close, no change reaches the models or the views.
    if (closed_) {
        return;
    }
    // Items are compared by identity, so the models are reset only when an item was added,
    // removed, moved or copied with new data; a change to flags alone just emits stateChanged.
    const bool itemsChanged =
        next.items.size() != state_.items.size() ||
        !std::equal(next.items.begin(), next.items.end(), state_.items.begin(),
                    [](const auto& a, const auto& b) { return a.sameAs(b); });
    state_ = std::move(next);
    if (itemsChanged) {
        allModel_.setItems(state_.items);
        listModel_.setItems(state_.items);
        mediaModel_.setItems(state_.items);
    }
    emit stateChanged();
}

void TransferSelectionController::notify(const QString& message, TransferNoticeKind kind) {
    // Each notice gets a new id, so the same message twice is still a new notice.
    ++noticeCounter_;
    setState(state_.copyWith({.notice = TransferNotice{noticeCounter_, message, kind}}));
}

void TransferSelectionController::completeQueued() {
    // Both lists are moved out before any entry is completed, so entries added while completing
    // are not touched by these loops.
    auto queued = std::move(queue_);
    queue_.clear();
    auto running = std::move(inFlight_);
    inFlight_.clear();
    for (const auto& entry : queued) {
        entry->done.complete(nullptr);
    }
    for (const auto& entry : running) {
        entry->done.complete(nullptr);
    }
}

QCoro::Task<void> TransferSelectionController::addPaths(QStringList paths, QString source,
                                                        bool isDirectorySelection) {
    // A closed controller takes nothing; the call returns at once without error.
    if (closed_) {
        co_return;
    }
    auto entry = std::make_shared<PendingAdd>();
    entry->paths = std::move(paths);
    entry->source = std::move(source);
    entry->isDirectorySelection = isDirectorySelection;
    queue_.push_back(entry);
    // While a send is being prepared the addition waits: it joins the selection once the send
    // has left.
    if (state_.isSending) {
        notify(t().desktopTransfer().heldUntilSent(), TransferNoticeKind::info);
    } else {
        drain();
    }
    // The caller resumes when the batch holding its entry is done, and gets that batch's error
    // rethrown. A batch dropped by a send starting, by close or by destruction completes with no
    // error.
    const std::exception_ptr error = co_await entry->done.wait();
    if (error) {
        std::rethrow_exception(error);
    }
}

QCoro::Task<void> TransferSelectionController::drain() {
    // Only one drain runs at a time; a second call returns at once, and the running drain takes
    // the new entry.
    if (draining_) {
        co_return;
    }
    draining_ = true;
    auto alive = alive_;
    // Waiting one turn lets additions made in the same turn join one batch.
    co_await nextTurn(turns_);
    if (!*alive) {
        co_return;
    }
    while (!queue_.empty() && !closed_ && !state_.isSending) {
        // All queued entries form one batch, so their paths are deduplicated together.
        std::vector<std::shared_ptr<PendingAdd>> batch(queue_.begin(), queue_.end());
        queue_.clear();
        inFlight_ = batch;
        std::exception_ptr error;
        try {
            co_await addQueuedPaths(batch);
        } catch (...) {
            error = std::current_exception();
        }
        // If the controller died during the batch, the destructor has already completed these
        // entries through inFlight_.
        if (!*alive) {
            co_return;
        }
        inFlight_.clear();
        for (const auto& entry : batch) {
            entry->done.complete(error);
        }
        if (!*alive) {
            co_return;
        }
        if (queue_.empty()) {
            // Nothing left: end here rather than wait on an event loop that may be gone.
            break;
        }
        co_await nextTurn(turns_);
        if (!*alive) {
            co_return;
        }
    }
    // Cleared before the checks so that the recursive drain below can start.
    draining_ = false;
    // With the queue empty this only clears the lists; after close it completes every entry still
    // queued or in flight with no error. During a send nothing runs, and setSending(false) starts
    // the next drain.
    if (queue_.empty() || closed_) {
        completeQueued();
    } else if (!state_.isSending) {
        drain();
    }
}

QCoro::Task<void> TransferSelectionController::addQueuedPaths(
    std::vector<std::shared_ptr<PendingAdd>> batch) {
    QStringList collected;
    bool directorySelection = false;
    for (const auto& entry : batch) {
        collected += entry->paths;
        directorySelection = directorySelection || entry->isDirectorySelection;
    }
    // A merged batch is reported under its first entry's source.
    const QString source = batch.front()->source;

    // The paths and, below, the items are worked out off the UI thread: a drop of many files
    // holds it for no longer than a batch.
    auto alive = alive_;
    // The items are passed by value, so later changes to the selection do not affect this check.
    QFuture<QStringList> freshLater = newSelectionPathsLater(state_.items, collected);
    const QStringList fresh = co_await freshLater;
    // A send that started meanwhile drops the batch: drain completes its waiters with no error and
    // its paths are not added.
    if (!*alive || closed_ || state_.isSending) {
        co_return;
    }
    if (fresh.isEmpty()) {
        notify(t().desktopTransfer().noNewItems(), TransferNoticeKind::info);
        co_return;
    }

    // The busy flag and count let the views show progress; scannedEntryCount restarts at 0 for the
    // progress timer.
    setState(state_.copyWith({.isProcessingSelection = true,
                              .processingItemCount = fresh.size(),
                              .isProcessingDirectory = directorySelection,
                              .scannedEntryCount = 0}));
    // A fresh control for each batch; close and the destructor set its cancel flag to stop the
    // walk.
    walk_ = std::make_shared<TransferFileOpsService::WalkControl>();
    progressTimer_->start();
    QList<TransferResolvedPath> resolved;
    try {
        resolved = co_await fileOps_.resolvePaths(fresh, walk_);
    } catch (...) {
        if (*alive) {
            progressTimer_->stop();
            walk_.reset();
            if (!closed_) {
                setState(state_.copyWith({.isProcessingSelection = false}));
            }
        }
        throw;
    }
    if (!*alive) {
        co_return;
    }
    progressTimer_->stop();
    // A cancelled walk leaves "--" sizes, so its results are dropped rather than added.
    const bool stopped = walk_ && walk_->cancelled.load();
    walk_.reset();
    if (closed_ || stopped) {
        co_return;
    }

    for (const auto& entry : resolved) {
        if (!entry.problem.isEmpty()) {
            logger().warn(QStringLiteral("[DesktopTransfer] size unknown, path=") + entry.path,
                          entry.problem);
        }
    }
    QFuture<SelectionAdditions> additionsLater = selectionAdditionsLater(resolved);
    const SelectionAdditions additions = co_await additionsLater;
    if (!*alive || closed_) {
        co_return;
    }
    const QList<TransferSelectedItem>& added = additions.items;
    // A batch per turn, so that frames are drawn between them; the selection stays busy (and
    // cannot be sent) until the last one is in. The step is a named local: GCC 12 mishandles
    // temporaries inside a co_await expression (a captured shared_ptr was released twice).
    const std::function<bool(qsizetype, qsizetype)> insert = [this, alive, &added](qsizetype begin,
                                                                                   qsizetype end) {
        // Each call appends the slice from begin to end of `added` to the current items and
        // re-sorts them folders first; it refuses once the controller has closed or gone.
        if (!*alive || closed_) {
            return false;
        }
        setState(
            state_.copyWith({.items = foldersFirst(state_.items + added.mid(begin, end - begin)),
                             .mediaExpanded = false,
                             .clearNotice = true}));
        return true;
    };
    const bool inserted =
        co_await forEachBatch(added.size(), options_.insertBatchSize, turns_, insert);
    if (!inserted || !*alive || closed_) {
        co_return;
    }
    // Only after the last slice is the selection free to send again.
    setState(state_.copyWith({.isProcessingSelection = false}));
    // Telemetry gets the number of paths asked for, which includes repeats and paths already held,
    // and the number added, with media, files and folders counted separately.
    HabitRumReporter(telemetry_)
        .composeResult(QStringLiteral("ok"), source, static_cast<int>(collected.size()),
                       static_cast<int>(added.size()), additions.media, additions.files,
                       additions.folders);
    notify(t().desktopTransfer().itemsAdded(added.size()), TransferNoticeKind::success);

    // Only images and videos get preview warm-ups; the first callback marks items as loading, and
    // previewCallback applies each report.
    QList<WarmupItem> warmup;
    for (const auto& item : added) {
        if (item.isMedia()) {
            warmup.append(WarmupItem{item.path(), true});
        }
    }
    if (!warmup.isEmpty()) {
        preview_->warmupSelectionPreviews(
            warmup,
            [this, alive](const QStringList& paths) {
                if (*alive) {
                    markLoading(paths);
                }
            },
            previewCallback(), sessionId_);
    }
    logger().info(QStringLiteral("[DesktopTransfer] add paths from ") + source +
                  QStringLiteral(", count=") + QString::number(added.size()));
}

WarmupCallback TransferSelectionController::previewCallback() {
    // The callback holds alive_ by value, so a report that comes after the controller is gone is
    // ignored; its third argument is not used.
    return [this, alive = alive_](const QString& path, bool loading, bool,
                                  const QString& previewPath) {
        if (*alive) {
            applyPreviewReport(path, loading, previewPath);
        }
    };
}

void TransferSelectionController::markLoading(const QStringList& paths) {
    if (closed_ || paths.isEmpty()) {
        return;
    }
    const QSet<QString> marked(paths.begin(), paths.end());
    // The kinds stay, so the order does too.
    QList<TransferSelectedItem> items = state_.items;
    for (auto& item : items) {
        // Only items not yet loading are replaced, so marking again keeps their identities and
        // does not reset the models.
        if (!item.loading() && marked.contains(item.path())) {
            item = item.copyWith(true, std::nullopt);
        }
    }
    setState(state_.copyWith({.items = std::move(items), .clearNotice = true}));
}

void TransferSelectionController::applyPreviewReport(const QString& path, bool loading,
                                                     const QString& previewPath) {
    if (closed_) {
        return;
    }
    // Only the first item with that path is updated, and paths in the selection are unique. A
    // report for a path no longer selected changes nothing.
    QList<TransferSelectedItem> items = state_.items;
    for (auto& item : items) {
        if (item.path() == path) {
            item =
                item.copyWith(loading, previewPath.isEmpty() ? std::nullopt
                                                             : std::optional<QString>(previewPath));
            setState(state_.copyWith({.items = foldersFirst(items), .clearNotice = true}));
            return;
        }
    }
}

QCoro::Task<void> TransferSelectionController::addPathsFromClipboardText(QString text) {
    const QString trimmed = text.trimmed();
    // Text of only whitespace counts as empty.
    if (trimmed.isEmpty()) {
        notify(t().desktopTransfer().clipboardEmpty(), TransferNoticeKind::info);
        co_return;
    }
    setClipboardText(trimmed);
}

void TransferSelectionController::setClipboardText(const QString& text) {
    // Replaces any earlier clipboard text; telemetry gets the text's length in its last field.
    setState(state_.copyWith({.clipboardText = text, .mediaExpanded = false, .clearNotice = true}));
    notify(t().home().clipboardTextAdded(), TransferNoticeKind::success);
    HabitRumReporter(telemetry_)
        .composeResult(QStringLiteral("ok"), QStringLiteral("clipboard"), 0, 0, 0, 0, 0,
                       static_cast<int>(text.size()));
}

void TransferSelectionController::removeClipboardText() {
    if (!state_.clipboardText) {
        return;
    }
    setState(state_.copyWith({.clearClipboardText = true, .clearNotice = true}));
    notify(t().desktopTransfer().clipboardTextRemoved(), TransferNoticeKind::success);
}

QCoro::Task<void> TransferSelectionController::removeItem(QString path) {
    QList<TransferSelectedItem> rest;
    // Every item with exactly this path is removed; with no match the call returns without a
    // notice.
    for (const auto& item : state_.items) {
        if (item.path() != path) {
            rest.append(item);
        }
    }
    if (rest.size() == state_.items.size()) {
        co_return;
    }
    setState(state_.copyWith(
        {.items = foldersFirst(rest), .mediaExpanded = false, .clearNotice = true}));
    QString normalized = path;
    normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The notice names the last segment once "\" is read as "/", so "C:\x\a.txt" gives "a.txt";
    // unlike displayNameOf, a trailing separator gives an empty name.
    const QString name = normalized.section(QLatin1Char('/'), -1);
    notify(t().desktopTransfer().itemRemoved(name), TransferNoticeKind::success);
}

QCoro::Task<void> TransferSelectionController::clearSelection(bool showToast) {
    // With nothing to clear there is no state change and no toast.
    if (state_.items.isEmpty() && !state_.clipboardText) {
        co_return;
    }
    // The chosen device goes with the selection. The state is cleared before the preview session,
    // so the views empty at once.
    setState(state_.copyWith({.items = QList<TransferSelectedItem>(),
                              .mediaExpanded = false,
                              .clearClipboardText = true,
                              .clearSelectedDeviceId = true,
                              .clearNotice = true}));
    auto alive = alive_;
    co_await preview_->clearSession(sessionId_);
    if (*alive && showToast) {
        notify(t().desktopTransfer().selectionCleared(), TransferNoticeKind::success);
    }
}

QCoro::Task<void> TransferSelectionController::clearSent(std::optional<QString> sentText) {
    // If there is no clipboard text, or it is the text that was sent, everything is cleared
    // without a toast. Otherwise the clipboard text differs from what was sent and stays, while
    // items and device go.
    if (!state_.clipboardText || state_.clipboardText == sentText) {
        co_await clearSelection(false);
        co_return;
    }
    const bool hadItems = !state_.items.isEmpty();
    setState(state_.copyWith({.items = QList<TransferSelectedItem>(),
                              .mediaExpanded = false,
                              .clearSelectedDeviceId = true,
                              .clearNotice = true}));
    // The preview session is cleared only when there were items that could have previews.
    if (hadItems) {
        co_await preview_->clearSession(sessionId_);
    }
}

void TransferSelectionController::selectDevice(const QString& deviceId) {
    // A device can be chosen only when there is something to send and nothing is being sent or
    // processed; choosing the chosen device again deselects it.
    if (!state_.hasSelectedResources() || state_.isSending || state_.isProcessingSelection) {
        return;
    }
    if (state_.selectedDeviceId == deviceId) {
        setState(state_.copyWith({.clearSelectedDeviceId = true}));
    } else {
        setState(state_.copyWith({.selectedDeviceId = deviceId}));
    }
}

void TransferSelectionController::clearSelectedDevice() {
    setState(state_.copyWith({.clearSelectedDeviceId = true}));
}

void TransferSelectionController::setSending(bool value) {
    setState(state_.copyWith({.isSending = value}));
    // The end of a send releases additions that waited in the queue.
    if (!value && !queue_.empty() && !closed_) {
        drain();
    }
}

void TransferSelectionController::setMediaExpanded() {
    setState(state_.copyWith({.mediaExpanded = true}));
}

void TransferSelectionController::clearNotice() {
    setState(state_.copyWith({.clearNotice = true}));
}

QCoro::Task<RevealPathResult> TransferSelectionController::revealPath(QString path) {
    auto alive = alive_;
    const RevealPathResult result = co_await fileOps_.revealPath(path);
    // If the controller is gone the result is still returned, but no notice is shown.
    if (!*alive) {
        co_return result;
    }
    switch (result) {
        case RevealPathResult::emptyPath:
            notify(t().desktopTransfer().pathEmpty(), TransferNoticeKind::error);
            break;
        case RevealPathResult::missingPath:
            notify(t().desktopTransfer().fileNotFound(), TransferNoticeKind::error);
            break;
        case RevealPathResult::failed:
            notify(t().desktopTransfer().revealFailed(), TransferNoticeKind::error);
            break;
        case RevealPathResult::success:
            break;
    }
    co_return result;
}

QCoro::Task<void> TransferSelectionController::close() {
    if (closed_) {
        co_return;
    }
    // Waiting additions are completed and a running walk is cancelled first. closed_ is set only
    // after the preview session is cleared, so state changes made during that await still reach
    // the views.
    completeQueued();
    if (walk_) {
        walk_->cancelled = true;
    }
    auto alive = alive_;
    co_await preview_->clearSession(sessionId_);
    if (*alive) {
        closed_ = true;
        progressTimer_->stop();
    }
}

void TransferSelectionController::add(const QStringList& paths, const QString& source,
                                      bool isDirectorySelection) {
    // These QML wrappers start each coroutine without awaiting it, so the call returns at the
    // coroutine's first suspension.
    addPaths(paths, source, isDirectorySelection);
}

void TransferSelectionController::remove(const QString& path) {
    removeItem(path);
}

void TransferSelectionController::clear(bool showToast) {
    clearSelection(showToast);
}

void TransferSelectionController::reveal(const QString& path) {
    revealPath(path);
}
