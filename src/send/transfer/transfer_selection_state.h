#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "send/transfer/transfer_selected_item.h"

// What the send page composes: items, at most one clipboard text, the chosen device, the
// progress flags and one pending notice. Immutable; every replacement is announced (no
// value equality).
struct TransferSelectionState {
    QList<TransferSelectedItem> items;
    std::optional<QString> clipboardText;
    bool mediaExpanded = false;
    std::optional<QString> selectedDeviceId;
    bool isSending = false;
    bool isProcessingSelection = false;
    qint64 processingItemCount = 0;
    bool isProcessingDirectory = false;
    // Entries of the folders being read so far, while an addition is resolving.
    qint64 scannedEntryCount = 0;
    std::optional<TransferNotice> notice;

    struct Changes {
        std::optional<QList<TransferSelectedItem>> items{};
        std::optional<QString> clipboardText{};
        std::optional<bool> mediaExpanded{};
        std::optional<QString> selectedDeviceId{};
        std::optional<bool> isSending{};
        std::optional<bool> isProcessingSelection{};
        std::optional<qint64> processingItemCount{};
        std::optional<bool> isProcessingDirectory{};
        std::optional<qint64> scannedEntryCount{};
        std::optional<TransferNotice> notice{};
        bool clearClipboardText = false;
        bool clearSelectedDeviceId = false;
        bool clearNotice = false;
    };
    // Absent fields are kept; a set clear flag wins over a value.
    TransferSelectionState copyWith(const Changes& changes) const;

    bool hasSelectedResources() const { return !items.isEmpty() || clipboardText.has_value(); }
    bool canSend() const {
        return hasSelectedResources() && selectedDeviceId.has_value() && !isSending &&
               !isProcessingSelection;
    }
    QList<TransferSelectedItem> listItems() const;
    QList<TransferSelectedItem> mediaItems() const;
    QList<TransferSelectedResource> selectedResources() const;
};
