#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>

#include "bridge/proto_fwd.h"
#include "detail/detail_preview_scheduler.h"
#include "detail/detail_tabs_model.h"
#include "detail/transfer_detail_items.h"
#include "detail/transfer_detail_media_model.h"
#include "detail/transfer_detail_tree_model.h"
#include "ui/toast/toast_kind.h"

struct TransferDetailServices;

// The state of one transfer detail page: root pages of the chosen category, the category
// tabs, the folder tree with its paged children, the media grid and the item actions.
class TransferDetailController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page's DetailPageContext")
    // The id as its decimal text; malformed text is ignored.
    Q_PROPERTY(QString transferId READ transferIdText WRITE setTransferIdText NOTIFY changed)
    Q_PROPERTY(int initialCategory READ initialCategory WRITE setInitialCategory NOTIFY changed)
    Q_PROPERTY(int category READ category NOTIFY changed)
    Q_PROPERTY(bool rootLoading READ rootLoading NOTIFY changed)
    Q_PROPERTY(bool rootFailed READ rootFailed NOTIFY changed)
    Q_PROPERTY(bool rootHasMore READ rootHasMore NOTIFY changed)
    Q_PROPERTY(int rootItemCount READ rootItemCount NOTIFY changed)
    Q_PROPERTY(qint64 mediaCount READ mediaCount NOTIFY changed)
    Q_PROPERTY(qint64 fileCount READ fileCount NOTIFY changed)
    Q_PROPERTY(qint64 folderCount READ folderCount NOTIFY changed)
    // None while fewer than two kinds are present.
    Q_PROPERTY(DetailTabsModel* tabs READ tabs CONSTANT)
    Q_PROPERTY(QString noticeKind READ noticeKind NOTIFY changed)
    Q_PROPERTY(bool showMediaGrid READ showMediaGrid NOTIFY changed)
    Q_PROPERTY(TransferDetailTreeModel* treeModel READ treeModel CONSTANT)
    Q_PROPERTY(TransferDetailMediaModel* mediaModel READ mediaModel CONSTANT)
public:
    explicit TransferDetailController(TransferDetailServices services, QObject* parent = nullptr);
    ~TransferDetailController() override;

    qint64 transferId() const { return transferId_; }
    void setTransferId(qint64 id);
    QString transferIdText() const;
    void setTransferIdText(const QString& id);
    int initialCategory() const { return initialCategory_; }
    void setInitialCategory(int category);

    int category() const { return category_; }
    bool rootLoading() const { return rootLoading_; }
    bool rootFailed() const { return rootFailed_; }
    bool rootHasMore() const { return rootHasMore_; }
    int rootItemCount() const { return static_cast<int>(rootItems_.size()); }
    qint64 mediaCount() const { return mediaCount_; }
    qint64 fileCount() const { return fileCount_; }
    qint64 folderCount() const { return folderCount_; }
    DetailTabsModel* tabs() { return &tabs_; }
    // "failed", "canceled" or "" (not an incomplete receive).
    QString noticeKind() const;
    bool showMediaGrid() const;
    bool isIncompleteReceive() const;

    TransferDetailTreeModel* treeModel() { return &tree_; }
    TransferDetailMediaModel* mediaModel() { return &media_; }
    DetailPreviewScheduler& scheduler() { return scheduler_; }
    bool isExpanded(const QString& folderKey) const { return expanded_.contains(folderKey); }
    bool isFolderLoading(const QString& folderKey) const {
        return loadingFolders_.contains(folderKey);
    }

    // Sets the category and asks for the first root page; once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void selectCategory(int category);
    Q_INVOKABLE void loadNextPage();
    Q_INVOKABLE void toggleFolder(const QString& folderKey);
    Q_INVOKABLE void loadFolderPage(const QString& folderKey);
    // How much content lies below the visible part of the body; asks for the next root page
    // when that is little (after a scroll, a resize, or a page that does not fill the view).
    Q_INVOKABLE void reportViewport(qreal remainingBelow);

    // `source` is "tree" or "media".
    Q_INVOKABLE void openRow(const QString& source, int row);
    // [{value, labelKey, enabled}] for the row's context menu.
    Q_INVOKABLE QVariantList menuEntries(const QString& source, int row) const;
    // What names the item at `row` while its menu is open: rows move when pages arrive.
    // "" for a row that is no item.
    Q_INVOKABLE QString menuKey(const QString& source, int row) const;
    // Acts on the item named `key` where it is now; nothing when it is gone.
    Q_INVOKABLE void triggerMenu(const QString& source, const QString& key, const QString& value);

    QCoro::Task<void> openItem(transfer_detail::Item item);
    QCoro::Task<void> revealItem(transfer_detail::Item item);
    void copyItemPath(const transfer_detail::Item& item);

signals:
    void changed();
    // The body goes back to its top (a new category).
    void jumpToTop();
    // A root page came in; the view reports how much is left below.
    void rootPageArrived();

private:
    QCoro::Task<void> fetchRootPage();
    QCoro::Task<void> fetchFolderPage(QString folderKey);
    void resetPage();
    // Emits changed() and brings the tabs up to date.
    void announce();
    // The tree's rows; none while the media grid is the body.
    void rebuildTree();
    void appendItemRows(QList<TransferDetailTreeModel::Row>& rows,
                        const transfer_detail::Item& item, int depth,
                        QSet<QString>& openPath) const;
    TransferDetailTreeModel::Row itemRow(const transfer_detail::Item& item, int depth) const;
    // The line below an open folder's children (reading, retry, more, empty), if any.
    std::optional<TransferDetailTreeModel::Row> statusRow(const QString& folderKey,
                                                          int depth) const;
    // Appends the rows of root items that came in; the rows there are stay.
    void appendRootRows(const QList<transfer_detail::Item>& items);
    // Brings an open folder's own row and its status line up to date, with the `added`
    // children's rows before that line; the other rows stay.
    void updateFolderRows(const QString& folderKey, const QList<transfer_detail::Item>& added);
    // Where the folder's row is, -1 when it is not shown.
    qsizetype folderRowIndex(const QString& folderKey) const;
    std::optional<transfer_detail::Item> itemAt(const QString& source, int row) const;
    // The row whose menuKey() is `key`, -1 when none.
    int rowOfMenuKey(const QString& source, const QString& key) const;
    bool canRevealLocation(const transfer_detail::Item& item) const;
    void toast(const QString& key, AppToastKind kind);

    std::unique_ptr<const TransferDetailServices> services_;
    DetailPreviewScheduler scheduler_;
    TransferDetailTreeModel tree_;
    TransferDetailMediaModel media_;

    qint64 transferId_ = 0;
    int initialCategory_ = 0;  // unknown
    bool started_ = false;
    int category_;

    QList<transfer_detail::Item> rootItems_;
    uint32_t rootOffset_ = 0;
    bool rootHasMore_ = true;
    bool rootLoading_ = false;
    bool rootFailed_ = false;
    int generation_ = 0;
    qint64 mediaCount_ = 0;
    qint64 fileCount_ = 0;
    qint64 folderCount_ = 0;
    DetailTabsModel tabs_;
    core2app::TransferDetailDirection direction_{};  // unknown
    core2app_entity::TransferStatus status_{};       // unknown

    QHash<QString, QList<transfer_detail::Item>> folderChildren_;
    QHash<QString, QSet<QString>> folderChildKeys_;
    // Where each folder's row and status line were last put; checked before use.
    mutable QHash<QString, qsizetype> folderRowHints_;
    QHash<QString, qsizetype> statusRowHints_;
    QSet<QString> expanded_;
    QSet<QString> loadingFolders_;
    QSet<QString> failedFolders_;
    QHash<QString, uint32_t> folderOffsets_;
    QHash<QString, bool> folderHasMore_;
};
