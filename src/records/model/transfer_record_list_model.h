#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "bridge/core_error.h"
#include "records/model/record_list_dependencies.h"
#include "records/model/record_list_state.h"
#include "records/support/record_read_retries.h"

namespace core2app_entity {
class DeviceInfo;
class TransferringContext;
}  // namespace core2app_entity
class CoreEvents;
class RecordListPages;

// What the rows of both record lists show, and how both load and follow the core. A row is one
// transfer; its roles are the record's figures flattened for the cards, so a card binds to
// plain values. A side lists its pages, subscribes to its record events and reads one record;
// events of a transfer whose read is running cost one more read after it, however many come.
// A failed record read is tried again after 0.5 s, 1 s and 2 s; a newer event, a page that
// shows the record or one that drops its row, and close() end the retries.
class TransferRecordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by RecordPageContext")
    // RecordListStatus: 0 firstLoading, 1 loadingMore, 2 loaded, 3 error.
    Q_PROPERTY(int status READ statusNumber NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY statusChanged)
    Q_PROPERTY(bool error READ hasError NOTIFY statusChanged)
    // The message of the last failed page or device read ("" before any failure).
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY statusChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(int count READ rowCountProperty NOTIFY countChanged)
    // "receive" or "send".
    Q_PROPERTY(QString side READ side CONSTANT)

public:
    enum Role {
        TransferIdRole = Qt::UserRole + 1,  // decimal text (QString)
        StatusRole,                         // TransferStatus number (0 unknown ... 6 failed)
        DeviceIdRole,                       // the peer: sender of a received, receiver of a sent
        DeviceNameRole,                     // "" when the core's table does not know the peer
        DevicePlatformRole,                 // DevicePlatform number
        HasProgressRole,                    // an effective progress exists
        TransferredBytesRole,               // of the effective progress, 0 without one
        TotalBytesRole,
        SpeedRole,            // bytes per second
        RemainingMsRole,      // estimated remaining time in ms
        PausedReasonRole,     // TransferPausedReason number
        PausedByRole,         // the record's pausedBy text
        PauseOriginRole,      // PauseOrigin, from this side's point of view
        FailedReasonRole,     // TransferFailedReason number
        CancelledReasonRole,  // TransferCancelledReason number
        TotalSizeRole,
        TotalItemCountRole,
        TopLevelItemCountRole,  // media + files + folders at the top level
        MediaCountRole,
        FileCountRole,
        DirectoryCountRole,
        PreviewEntriesRole,  // list of {fileId, name, kind, size, localPath,
                             // previewPath, isLocalFileAvailable, isLivePhoto,
                             // pairedVideoPath}; kind: image, video, file, directory
        PreviewTotalCountRole,
        PreviewMediaCountRole,
        PreviewFileCountRole,
        PreviewDirectoryCountRole,
        StateTextRole,  // the entry's printed form, for the log of a card that cannot be drawn
    };
    Q_ENUM(Role)

    enum PauseOrigin { PauseUnspecified = 0, PausedByMe = 1, PausedByPeer = 2 };
    Q_ENUM(PauseOrigin)

    // The waits before the reads that follow a failed record read; then the row stays as it is.
    static constexpr auto kRetryDelays = RecordReadRetries::kDelays;

    // Over the gateway and the clock of `dependencies`, which outlive the model.
    TransferRecordListModel(QString side, RecordListDependencies dependencies,
                            QObject* parent = nullptr);
    ~TransferRecordListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    RecordListStatus status() const { return status_; }
    int statusNumber() const { return static_cast<int>(status_); }
    bool loading() const { return status_ == RecordListStatus::firstLoading; }
    bool loadingMore() const { return status_ == RecordListStatus::loadingMore; }
    bool hasError() const { return status_ == RecordListStatus::error; }
    QString errorMessage() const { return errorMessage_; }
    bool hasMore() const;
    int rowCountProperty() const { return static_cast<int>(rows_.size()); }
    QString side() const { return side_; }

    // Follows the core's record events and loads page one; a record changed while a page loads
    // is read again once that page is shown. Called once by the page.
    Q_INVOKABLE void init();
    // Page one again (the Retry button).
    Q_INVOKABLE void loadRecords();
    // The next page; does nothing without a cursor, without more records or while one loads.
    Q_INVOKABLE void loadMore();
    // Asks for the next page when a list `distanceToEnd` pixels from its end should: at most
    // 280 away, more records, none loading. Call it on scrolling and on pageLoaded() (with 0
    // when the content does not fill the view). Whether a page was asked for.
    Q_INVOKABLE bool maybeLoadMore(qreal distanceToEnd);
    // Stops following events; later replies publish nothing. The page calls it when it goes.
    Q_INVOKABLE void close();
    bool isClosed() const;

    // The same steps as coroutines, for callers that wait.
    QCoro::Task<void> initAsync();
    QCoro::Task<void> loadRecordsAsync();
    QCoro::Task<void> loadMoreAsync();

    // The row's roles by name (as the delegates see them); empty for a row out of range.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The row of a transfer, -1 when it is not listed.
    int rowOf(qint64 transferId) const;
    // The same for an id given as its decimal text; -1 for malformed text.
    Q_INVOKABLE int rowOfId(const QString& transferId) const;
    qint64 transferIdAt(int row) const;

signals:
    void statusChanged();
    void hasMoreChanged();
    void countChanged();
    // A page was read and published: the view may check whether it is filled.
    void pageLoaded();
    // Every announced list state (also the first); an equal state is not announced again.
    void stateChanged();

protected:
    // The role value of one listed id.
    virtual QVariant entryData(qint64 transferId, int role) const = 0;
    // Subscribes to this side's record events; close() ends the connections.
    virtual QList<QMetaObject::Connection> follow(CoreEvents& events) = 0;
    // Reads one record again and shows it; the error of a failed record read, none otherwise
    // (also when the list closed meanwhile).
    virtual QCoro::Task<std::optional<CoreError>> readRecord(qint64 transferId) = 0;

    // The side's paging, set once by the side's constructor.
    void usePages(RecordListPages& pages);
    const RecordListDependencies& deps() const { return deps_; }
    // The record changed: reads it again. Requests while its read runs are served by one more
    // read after it, requests while a page loads by one read after the page.
    QCoro::Task<void> refreshRecord(qint64 transferId);

    // Brings the rows to `orderedIds`: removals and insertions where the common ids keep their
    // order, a reset otherwise; then a change of each row in `changedIds`, naming the roles
    // `changedRoles` gives for its id (none: nothing shown changed; absent: every role).
    void syncRows(RecordListStatus status, const QList<qint64>& orderedIds,
                  const QSet<qint64>& changedIds,
                  const QHash<qint64, QList<int>>& changedRoles = {});
    void setErrorMessage(const QString& message) { errorMessage_ = message; }

    // Shows a list state that replaced `previous`: the rows, the changed roles of the entries
    // in `changedIds`, the error message and whether more follow. `value(entry, role)` reads
    // one role of an entry.
    template <class State, class Value>
    void showState(const State& previous, const State& current, const QSet<qint64>& changedIds,
                   const QString& errorMessage, Value value) {
        QHash<qint64, QList<int>> roles;
        for (qint64 id : changedIds) {
            const auto* before = previous.entry(id);
            const auto* after = current.entry(id);
            if (before != nullptr && after != nullptr) {
                roles.insert(id, changedRolesOf(*before, *after, value));
            }
        }
        setErrorMessage(errorMessage);
        syncRows(current.status, current.orderedIds, changedIds, roles);
        if (hadMore_ != hasMore()) {
            hadMore_ = hasMore();
            emit hasMoreChanged();
        }
    }

    // The roles whose values differ between two entries of one transfer; the preview list
    // only when its data differs.
    template <class Entry, class Value>
    static QList<int> changedRolesOf(const Entry& before, const Entry& after, Value value) {
        QList<int> roles;
        for (int role = StatusRole; role <= PreviewDirectoryCountRole; ++role) {
            if (role == PreviewEntriesRole) {
                const auto& a = before.previewData();
                const auto& b = after.previewData();
                if (a != b && !(*a == *b)) {
                    roles.push_back(role);
                }
            } else if (value(before, role) != value(after, role)) {
                roles.push_back(role);
            }
        }
        return roles;
    }

private:
    QString side_;
    RecordListDependencies deps_;
    RecordListPages* pages_ = nullptr;
    bool initStarted_ = false;
    // Awaits a page load; the records changed meanwhile are read once no page loads.
    QCoro::Task<bool> readPage(QCoro::Task<bool> page);
    // Reads a record now, or after the page that loads, or after the read that runs.
    QCoro::Task<void> readNow(qint64 transferId);
    // After a read of the record: logs a failure, then tries again later, gives up or forgets
    // its failures.
    void afterRead(qint64 transferId, const std::optional<CoreError>& error, bool superseded);
    // The retries of a record end, as a newer page shows it or dropped its row; a read of it
    // that runs is not tried again when it fails.
    void endRetries(qint64 transferId);
    void pageShown(const QList<qint64>& ids, bool firstPage);

    // Failed reads of each record since its last event, and the waits before their next reads.
    RecordReadRetries retries_;

    QSet<qint64> inFlight_;
    QSet<qint64> dirty_;
    int pageReads_ = 0;
    QSet<qint64> readAfterPage_;
    QList<QMetaObject::Connection> subscriptions_;
    RecordListStatus status_ = RecordListStatus::firstLoading;
    QString errorMessage_;
    QList<qint64> rows_;
    QHash<qint64, int> rowOf_;
    bool hadMore_ = true;
};

// Role values shared by both sides; `Record` is a ReceiveRecord or a SendRecord.
namespace record_roles {
QVariant previewEntries(const PreviewData& data);
QVariant progressData(const std::optional<core2app_entity::TransferringContext>& progress,
                      int role);
QVariant deviceData(const core2app_entity::DeviceInfo& device, int role);
QVariant previewCounts(const PreviewData& data, int role);
}  // namespace record_roles
