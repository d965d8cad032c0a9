#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The kinds of a selected item, in this order (views rely on the numbers).
namespace TransferSelectedItemKindNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(TransferSelectedItemKind)
enum TransferSelectedItemKind { directory, image, video, file };
Q_ENUM_NS(TransferSelectedItemKind)
}  // namespace TransferSelectedItemKindNs
using TransferSelectedItemKind = TransferSelectedItemKindNs::TransferSelectedItemKind;

namespace TransferNoticeKindNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(TransferNoticeKind)
enum TransferNoticeKind { info, success, error };
Q_ENUM_NS(TransferNoticeKind)
}  // namespace TransferNoticeKindNs
using TransferNoticeKind = TransferNoticeKindNs::TransferNoticeKind;

// What the send use case receives of one item.
struct TransferSelectedResource {
    QString path;
    bool isDirectory = false;
};

// One chosen file or folder. Items are compared by identity only.
class TransferSelectedItem {
public:
    TransferSelectedItem(QString path, QString displayName, TransferSelectedItemKind kind,
                         QString sizeText, QString previewPath = {}, bool loading = false);

    const QString& path() const { return d_->path; }
    const QString& displayName() const { return d_->displayName; }
    TransferSelectedItemKind kind() const { return d_->kind; }
    const QString& sizeText() const { return d_->sizeText; }
    const QString& previewPath() const { return d_->previewPath; }
    bool loading() const { return d_->loading; }
    bool isMedia() const {
        return d_->kind == TransferSelectedItemKind::image ||
               d_->kind == TransferSelectedItemKind::video;
    }

    // Replaces `loading` always and the preview path only when one is given.
    TransferSelectedItem copyWith(bool loading, std::optional<QString> previewPath) const;
    TransferSelectedResource toResource() const;

    // The last non-empty "/"-segment after "\" is read as "/"; the whole path without one.
    static QString displayNameOf(const QString& path);

    bool sameAs(const TransferSelectedItem& other) const { return d_ == other.d_; }

private:
    struct Data {
        QString path;
        QString displayName;
        TransferSelectedItemKind kind;
        QString sizeText;
        QString previewPath;
        bool loading;
    };
    std::shared_ptr<const Data> d_;
};

struct TransferNotice {
    qint64 id = 0;
    QString message;
    TransferNoticeKind kind = TransferNoticeKind::info;
};

// Folders first, each group in its present order.
QList<TransferSelectedItem> foldersFirst(QList<TransferSelectedItem> items);
