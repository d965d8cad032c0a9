/*
 * Declares the controller that reads gallery-export records and runs photo-library retries, and
 * the per-transfer notifier it hands to views. The controller owns its repository, save service,
 * permission check and manifest loader, and builds all of them from one Dependencies bundle.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

#include "media/gallery_export/gallery_export_coordinator.h"
#include "media/gallery_export/gallery_save_result.h"
#include "media/gallery_export/gallery_write_permission.h"
#include "media/gallery_export/receive_auto_gallery_save_service.h"
#include "media/gallery_export/receive_gallery_export_repository.h"
#include "media/gallery_export/receive_record_manifest_loader.h"

// Notifies the views of one transfer when its export items change.
class ReceiveGalleryTransferNotifier : public QObject {
    Q_OBJECT
signals:
    void changed();
};

// Exports received media to the photo library on the user's request. No desktop view
// creates it: the completed card never shows the gallery tail.
class ReceiveGalleryExportController : public QObject {
    Q_OBJECT
public:
    // Everything the controller takes from outside. settings and library are borrowed pointers
    // that must outlive it. openSystemPhotoSettings may be empty, in which case opening settings
    // only records the pending retry.
    struct Dependencies {
        SettingsStore* settings = nullptr;
        PhotoLibraryAccess* library = nullptr;
        ReceiveRecordManifestLoader::PageTransferItems pageTransferItems;
        std::function<void()> openSystemPhotoSettings;
    };

    explicit ReceiveGalleryExportController(Dependencies dependencies, QObject* parent = nullptr);

    ReceiveGalleryTransferNotifier* listenableForTransfer(const QString& transferId);
    bool isSavingTransfer(const QString& transferId) const;
    QList<ReceiveGalleryExportItem> itemsForTransfer(const QString& transferId) const;
    bool isItemSaved(const QString& transferId, const QString& fileId) const;
    bool isSaving() const { return saving_; }

    void refresh();
    // True when the caller should show the permission dialog.
    QCoro::Task<bool> retryRecord(core2app_entity::ReceiveRecord record);
    void openPermissionSettings(std::function<void()> retry);
    QCoro::Task<void> didChangeAppLifecycleState(Qt::ApplicationState state);

signals:
    void changed();
    void notice(const ReceiveGalleryExportNotice& notice);

private:
    QString signatureOf(const QString& transferId) const;
    void setSaving(const QString& transferId, bool saving);

    // Declared first because repository_, permission_ and manifestLoader_ are built from it in the
    // constructor's initializer list. Declaring it later would have them read an unconstructed
    // member.
    Dependencies deps_;
    ReceiveGalleryExportRepository repository_;
    GalleryExportCoordinator coordinator_;
    ReceiveAutoGallerySaveService saveService_;
    GalleryWritePermission permission_;
    ReceiveRecordManifestLoader manifestLoader_;
    QList<ReceiveGalleryExportItem> items_;
    // A QPointer entry turns null if its notifier is deleted, so listenableForTransfer recreates
    // the notifier instead of returning a dangling pointer.
    QHash<QString, QPointer<ReceiveGalleryTransferNotifier>> notifiers_;
    QSet<QString> savingTransfers_;
    bool saving_ = false;
    bool returnFromSettingsPending_ = false;
    std::function<void()> pendingRetry_;
};
