/*
 * Tracks the stored gallery-export items of received transfers and runs retries that the user
 * starts. refresh reloads the items from the repository, then signals only the per-transfer
 * notifiers whose item signature changed, plus the controller-wide changed signal. retryRecord
 * asks for photo permission, marks the transfer as saving, rebuilds the record through the
 * manifest loader, hands it to the save service and then refreshes. openPermissionSettings and
 * didChangeAppLifecycleState work as a pair: the first stores a retry and opens the system
 * settings, and the second runs that retry once the app is active again with permission granted.
 */
#include "media/gallery_export/receive_gallery_export_controller.h"

#include <QStringList>

#include <algorithm>

#include "bridge/core_requests.h"
#include "common/logger/app_logger.h"
#include "core2app/entity/record.pb.h"

ReceiveGalleryExportController::ReceiveGalleryExportController(Dependencies dependencies,
                                                               QObject* parent)
    : QObject(parent),
      deps_(std::move(dependencies)),
      repository_(deps_.settings),
      saveService_(&coordinator_, &repository_),
      permission_(GalleryWritePermission::currentRequirement(), deps_.library),
      manifestLoader_(deps_.pageTransferItems) {}

ReceiveGalleryTransferNotifier* ReceiveGalleryExportController::listenableForTransfer(
    const QString& transferId) {
    // operator[] inserts a null pointer for a new id, and a notifier that was deleted also reads
    // as null. Both cases create a fresh notifier, parented to the controller so it is deleted
    // with it.
    QPointer<ReceiveGalleryTransferNotifier>& notifier = notifiers_[transferId];
    if (!notifier) {
        notifier = new ReceiveGalleryTransferNotifier;
        notifier->setParent(this);
    }
    return notifier;
}

bool ReceiveGalleryExportController::isSavingTransfer(const QString& transferId) const {
    return savingTransfers_.contains(transferId);
}

QList<ReceiveGalleryExportItem> ReceiveGalleryExportController::itemsForTransfer(
    const QString& transferId) const {
    QList<ReceiveGalleryExportItem> out;
    std::copy_if(
        items_.begin(), items_.end(), std::back_inserter(out),
        [&](const ReceiveGalleryExportItem& item) { return item.transferId == transferId; });
    return out;
}

bool ReceiveGalleryExportController::isItemSaved(const QString& transferId,
                                                 const QString& fileId) const {
    return std::any_of(items_.begin(), items_.end(), [&](const ReceiveGalleryExportItem& item) {
        return item.transferId == transferId && item.fileId == fileId && isSavedStatus(item.status);
    });
}

// Joins each item's fileId, status name and updatedAt, sorted so the order of items in the list
// doesn't matter. For example, item b saved at 5 and item a pending at 3 give
// 'a:pending:3|b:saved:5'.
QString ReceiveGalleryExportController::signatureOf(const QString& transferId) const {
    QStringList parts;
    for (const ReceiveGalleryExportItem& item : itemsForTransfer(transferId)) {
        parts.append(item.fileId + u':' + receiveGalleryExportStatusName(item.status) + u':' +
                     QString::number(item.updatedAt));
    }
    parts.sort();
    return parts.join(u'|');
}

// Transfer ids are gathered both before and after the reload. A transfer whose items all vanished
// is still compared, with an empty new signature, and its notifier is signalled.
void ReceiveGalleryExportController::refresh() {
    QSet<QString> transfers;
    QHash<QString, QString> before;
    for (const ReceiveGalleryExportItem& item : items_) {
        transfers.insert(item.transferId);
    }
    for (const QString& id : transfers) {
        before.insert(id, signatureOf(id));
    }
    // invalidate must come first, because load does nothing once it has read.
    repository_.invalidate();
    repository_.load();
    items_ = repository_.all();
    for (const ReceiveGalleryExportItem& item : items_) {
        transfers.insert(item.transferId);
    }
    for (const QString& id : transfers) {
        if (before.value(id) != signatureOf(id)) {
            if (auto notifier = notifiers_.value(id)) {
                emit notifier->changed();
            }
        }
    }
    emit changed();
}

// saving_ is one flag for the whole controller, while savingTransfers_ is kept per transfer. Only
// that transfer's notifier is signalled.
void ReceiveGalleryExportController::setSaving(const QString& transferId, bool saving) {
    saving_ = saving;
    emit changed();
    if (saving) {
        savingTransfers_.insert(transferId);
    } else {
        savingTransfers_.remove(transferId);
    }
    if (auto notifier = notifiers_.value(transferId)) {
        emit notifier->changed();
    }
}

QCoro::Task<bool> ReceiveGalleryExportController::retryRecord(
    core2app_entity::ReceiveRecord record) {
    // Only one retry runs at a time. A second call made while saving returns false, so no dialog
    // is shown.
    if (saving_) {
        co_return false;
    }
    // The controller may be destroyed while suspended at any co_await. self then turns null, and
    // each later step checks it before touching members.
    QPointer<ReceiveGalleryExportController> self(this);
    co_await permission_.requestIfNeeded();
    const bool granted = co_await permission_.isGranted();
    if (!self) {
        co_return false;
    }
    // Without permission nothing is saved, and true asks the caller to show the permission dialog.
    if (!granted) {
        co_return true;
    }
    const QString transferId = QString::number(record.transferid());
    setSaving(transferId, true);
    bool askForPermission = false;
    const std::optional<core2app_entity::ReceiveRecord> manifest =
        co_await manifestLoader_.load(record.transferid());
    // A failed manifest load skips saving, but the saving state is still cleared and false is
    // returned.
    if (self && manifest) {
        const std::optional<GallerySaveResult> result = co_await saveService_.saveRecord(*manifest);
        if (self) {
            refresh();
            if (result && result->permissionDenied()) {
                askForPermission = true;
            } else if (result) {
                emit notice(
                    ReceiveGalleryExportNotice{result->savedTotal(), result->failedCount()});
            }
        }
    }
    if (self) {
        setSaving(transferId, false);
    }
    co_return askForPermission;
}

void ReceiveGalleryExportController::openPermissionSettings(std::function<void()> retry) {
    pendingRetry_ = std::move(retry);
    returnFromSettingsPending_ = true;
    if (deps_.openSystemPhotoSettings) {
        deps_.openSystemPhotoSettings();
    }
}

QCoro::Task<void> ReceiveGalleryExportController::didChangeAppLifecycleState(
    Qt::ApplicationState state) {
    // Only a return to the active state after openPermissionSettings does anything. The flag is
    // cleared before the await, so a second activation can't run the retry twice.
    if (state != Qt::ApplicationActive || !returnFromSettingsPending_) {
        co_return;
    }
    returnFromSettingsPending_ = false;
    // The retry is moved out and the member reset, so it runs at most once.
    const std::function<void()> retry = std::move(pendingRetry_);
    pendingRetry_ = {};
    if (co_await permission_.isGranted() && retry) {
        retry();
    }
}
