/*
 * Works out which given paths are new to a selection, and turns resolved paths into items with a
 * count for each kind. Both are pure functions of their inputs. The "Later" forms run them through
 * QtConcurrent on a worker thread with their own copies of the lists.
 */
#include "send/transfer/transfer_selection_additions.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

QStringList newSelectionPaths(const QList<TransferSelectedItem>& current,
                              const QStringList& given) {
    QSet<QString> taken;
    // Reserved for both lists, since every given path may be added to the set.
    taken.reserve(current.size() + given.size());
    for (const auto& item : current) {
        taken.insert(item.path());
    }
    QStringList fresh;
    for (const QString& raw : given) {
        // Trimmed before the check, so " /a" matches a held "/a"; the match is exact and
        // case-sensitive. Example: current holds "/a" and given is ["/a", " /b", "/b", ""], which
        // yields ["/b"].
        QString path = raw.trimmed();
        if (path.isEmpty() || taken.contains(path)) {
            continue;
        }
        // Adding each kept path to the set makes later repeats within `given` drop out.
        taken.insert(path);
        fresh.append(std::move(path));
    }
    return fresh;
}

SelectionAdditions selectionAdditionsOf(const QList<TransferResolvedPath>& resolved) {
    SelectionAdditions added;
    added.items.reserve(resolved.size());
    for (const auto& entry : resolved) {
        added.items.append(
            TransferSelectedItem(entry.path, entry.displayName, entry.kind, entry.sizeText));
        // Each item is counted once by kind; images and videos are counted together as media.
        switch (entry.kind) {
            case TransferSelectedItemKind::directory:
                ++added.folders;
                break;
            case TransferSelectedItemKind::image:
            case TransferSelectedItemKind::video:
                ++added.media;
                break;
            case TransferSelectedItemKind::file:
                ++added.files;
                break;
        }
    }
    return added;
}

QFuture<QStringList> newSelectionPathsLater(QList<TransferSelectedItem> current,
                                            QStringList given) {
    return QtConcurrent::run(&newSelectionPaths, std::move(current), std::move(given));
}

QFuture<SelectionAdditions> selectionAdditionsLater(QList<TransferResolvedPath> resolved) {
    return QtConcurrent::run(&selectionAdditionsOf, std::move(resolved));
}
