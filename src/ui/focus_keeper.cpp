#include "ui/focus_keeper.h"

#include <QEvent>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>

namespace {

// How many Tab stops on each side of the focused control are kept as places to go.
constexpr int kReach = 8;

bool inPopup(const QQuickItem* item) {
    for (const QQuickItem* at = item; at != nullptr; at = at->parentItem()) {
        if (at->inherits("QQuickPopupItem") || at->inherits("QQuickOverlay")) {
            return true;
        }
    }
    return false;
}

// Where `item` is in the item tree: its index among its siblings, from the root down.
std::vector<qsizetype> treePlace(const QQuickItem* item) {
    std::vector<qsizetype> place;
    for (; item->parentItem() != nullptr; item = item->parentItem()) {
        place.push_back(item->parentItem()->childItems().indexOf(item));
    }
    std::reverse(place.begin(), place.end());
    return place;
}

}  // namespace

FocusKeeper::FocusKeeper(QQuickItem* parent) : QQuickItem(parent) {}

void FocusKeeper::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemSceneChange) {
        watch(data.window);
    }
    QQuickItem::itemChange(change, data);
}

void FocusKeeper::watch(QQuickWindow* window) {
    QObject::disconnect(focusConnection_);
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    if (window != nullptr) {
        window->installEventFilter(this);
        focusConnection_ = connect(window, &QQuickWindow::activeFocusItemChanged, this,
                                   &FocusKeeper::focusChanged);
        focusChanged();
    }
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            keyboard_ = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            keyboard_ = false;
            break;
        default:
            break;
    }
    return QQuickItem::eventFilter(watched, event);
}

bool FocusKeeper::present(const QQuickItem* item) const {
    return item != nullptr && item->window() == window_ && item->isVisible() && item->isEnabled() &&
           !inPopup(item);
}

bool FocusKeeper::usable(const QQuickItem* item) const {
    return present(item) && item->activeFocusOnTab();
}

// The focus is nowhere a person can use it: on the window (a popup closed that could not give
// it back, or the control that had it went away), still on that control now gone, or on a focus
// scope around the control that is no Tab stop (a list takes it back from a row it removes,
// however long the row lasts).
bool FocusKeeper::lost(QQuickItem* current) const {
    if (!hadLast_) {
        return false;
    }
    if (current == nullptr || current == window_->contentItem()) {
        return true;
    }
    if (current == last_) {
        return !present(last_);
    }
    return current->isFocusScope() && !current->activeFocusOnTab() &&
           std::any_of(ancestors_.begin(), ancestors_.end(),
                       [current](const QPointer<QQuickItem>& up) { return up == current; });
}

void FocusKeeper::focusChanged() {
    if (!window_) {
        return;
    }
    QQuickItem* current = window_->activeFocusItem();
    if (current != nullptr && current != window_->contentItem() && !inPopup(current) &&
        current != last_ && !lost(current)) {
        remember(current);
        return;
    }
    recoverLater();
}

void FocusKeeper::remember(QQuickItem* item) {
    for (const auto& connection : lastConnections_) {
        QObject::disconnect(connection);
    }
    lastConnections_ = {
        connect(item, &QQuickItem::visibleChanged, this, &FocusKeeper::recoverLater),
        connect(item, &QQuickItem::enabledChanged, this, &FocusKeeper::recoverLater)};
    last_ = item;
    hadLast_ = true;
    ancestors_.clear();
    for (QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem()) {
        ancestors_.emplace_back(up);
    }
    // Closer in the view first (the deepest parent shared with `item`), then nearer in the Tab
    // order, the next before the previous.
    struct Candidate {
        QQuickItem* item;
        std::size_t shared;
        int distance;
        bool forward;
    };
    std::vector<Candidate> candidates;
    for (const bool forward : {true, false}) {
        QQuickItem* at = item;
        auto place = treePlace(item);
        for (int distance = 1; distance <= kReach; ++distance) {
            at = at->nextItemInFocusChain(forward);
            if (at == nullptr || at == item) {
                break;
            }
            // The chain goes round the window: past its end is no neighbour.
            auto next = treePlace(at);
            if (forward ? next < place : place < next) {
                break;
            }
            place = std::move(next);
            if (at == window_->contentItem() || inPopup(at)) {
                continue;
            }
            std::size_t shared = 0;
            for (QQuickItem* up = at->parentItem(); up != nullptr && shared == 0;
                 up = up->parentItem()) {
                const auto found = std::find(ancestors_.begin(), ancestors_.end(), up);
                if (found != ancestors_.end()) {
                    shared = std::size_t(ancestors_.end() - found);
                }
            }
            candidates.push_back({at, shared, distance, forward});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.shared != b.shared) {
            return a.shared > b.shared;
        }
        if (a.distance != b.distance) {
            return a.distance < b.distance;
        }
        return a.forward && !b.forward;
    });
    fallbacks_.clear();
    for (const Candidate& candidate : candidates) {
        fallbacks_.emplace_back(candidate.item);
    }
}

// After the change that lost the focus has run its course (a popup's own focus return first).
void FocusKeeper::recoverLater() {
    QTimer::singleShot(0, this, &FocusKeeper::recover);
}

void FocusKeeper::recover() {
    if (!window_ || !keyboard_ || !lost(window_->activeFocusItem())) {
        return;
    }
    // The control that had it, when it is still there; else the nearest one left.
    if (usable(last_)) {
        last_->forceActiveFocus(Qt::TabFocusReason);
        return;
    }
    for (const QPointer<QQuickItem>& stop : fallbacks_) {
        if (usable(stop) && stop->parentItem() != nullptr) {
            stop->forceActiveFocus(Qt::TabFocusReason);
            return;
        }
    }
}
