/*
 * Builds changed copies of the selection state and the filtered views the page reads from it; the
 * getters walk items in their stored order.
 */
#include "send/transfer/transfer_selection_state.h"

// Each field keeps this state's value unless its Changes entry is present; clear flags are tested
// first, so clearNotice together with a notice still leaves no notice.
TransferSelectionState TransferSelectionState::copyWith(const Changes& c) const {
    TransferSelectionState next = *this;
    if (c.items) {
        next.items = *c.items;
    }
    if (c.clearClipboardText) {
        next.clipboardText.reset();
    } else if (c.clipboardText) {
        next.clipboardText = c.clipboardText;
    }
    if (c.mediaExpanded) {
        next.mediaExpanded = *c.mediaExpanded;
    }
    if (c.clearSelectedDeviceId) {
        next.selectedDeviceId.reset();
    } else if (c.selectedDeviceId) {
        next.selectedDeviceId = c.selectedDeviceId;
    }
    if (c.isSending) {
        next.isSending = *c.isSending;
    }
    if (c.isProcessingSelection) {
        next.isProcessingSelection = *c.isProcessingSelection;
    }
    if (c.processingItemCount) {
        next.processingItemCount = *c.processingItemCount;
    }
    if (c.isProcessingDirectory) {
        next.isProcessingDirectory = *c.isProcessingDirectory;
    }
    if (c.scannedEntryCount) {
        next.scannedEntryCount = *c.scannedEntryCount;
    }
    if (c.clearNotice) {
        next.notice.reset();
    } else if (c.notice) {
        next.notice = c.notice;
    }
    return next;
}

namespace {
// Keeps matching items in their original order; an empty input gives an empty list.
template <class Keep>
QList<TransferSelectedItem> itemsWhere(const QList<TransferSelectedItem>& items, Keep keep) {
    QList<TransferSelectedItem> kept;
    for (const auto& item : items) {
        if (keep(item)) {
            kept.append(item);
        }
    }
    return kept;
}
}  // namespace

// listItems and mediaItems split items by isMedia, so together they hold every item exactly once.
QList<TransferSelectedItem> TransferSelectionState::listItems() const {
    return itemsWhere(items, [](const TransferSelectedItem& item) { return !item.isMedia(); });
}

QList<TransferSelectedItem> TransferSelectionState::mediaItems() const {
    return itemsWhere(items, [](const TransferSelectedItem& item) { return item.isMedia(); });
}

// One resource per item in the same order, so entry i matches items[i].
QList<TransferSelectedResource> TransferSelectionState::selectedResources() const {
    QList<TransferSelectedResource> resources;
    resources.reserve(items.size());
    for (const auto& item : items) {
        resources.append(item.toResource());
    }
    return resources;
}
