/*
 * Builds the two spacing presets and resolves an item's preset by walking up its parent items to
 * the nearest scope.
 */
#include "ui/transfer_card_spacing.h"

#include <QQuickItem>

TransferCardSpacingData TransferCardSpacingData::recordPages() {
    TransferCardSpacingData d;
    d.padding = QMarginsF(16, 8, 16, 8);
    d.shadowScale = 0.38;
    d.pressedShadowScale = 0.2;
    return d;
}

// headerGap and mediaGap are left out, so a change in only those gives false.
bool TransferCardSpacingData::notifiesAgainst(const TransferCardSpacingData& old) const {
    return padding != old.padding || shadowScale != old.shadowScale ||
           pressedShadowScale != old.pressedShadowScale || titleFontSize != old.titleFontSize;
}

TransferCardSpacingData TransferCardSpacing::of(QQuickItem* item) const {
    // The walk starts at the parent, so an item is never its own scope. A null item yields the
    // defaults.
    for (QQuickItem* it = item ? item->parentItem() : nullptr; it; it = it->parentItem()) {
        if (it->property("isTransferCardSpacingScope").toBool()) {
            return it->property("spacing").value<TransferCardSpacingData>();
        }
    }
    return TransferCardSpacingData::defaults();
}
