// The steps of adding paths to a selection that need no UI: which given paths are new and
// which items the resolved ones make. Large drops run them on a worker thread.
#pragma once

#include <QFuture>
#include <QList>
#include <QStringList>

#include "send/transfer/transfer_file_ops_service.h"
#include "send/transfer/transfer_selected_item.h"

// The given paths trimmed, in order, without blanks, repeats and paths `current` holds.
QStringList newSelectionPaths(const QList<TransferSelectedItem>& current, const QStringList& given);

struct SelectionAdditions {
    QList<TransferSelectedItem> items;
    int media = 0;
    int files = 0;
    int folders = 0;
};

SelectionAdditions selectionAdditionsOf(const QList<TransferResolvedPath>& resolved);

// The same, on a worker thread.
QFuture<QStringList> newSelectionPathsLater(QList<TransferSelectedItem> current, QStringList given);
QFuture<SelectionAdditions> selectionAdditionsLater(QList<TransferResolvedPath> resolved);
