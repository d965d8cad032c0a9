/*
 * Adapts a Qt Quick window to the ombrel render-source interfaces. QuickRenderNode wraps a
 * QQuickItem through a QPointer, so once the item is destroyed its queries return empty, zero or
 * "other". Child nodes are built on the first children() call and kept. QuickPageFrameSource
 * builds a new root node on every rootNode call, replacing the previous tree, and runs queued
 * callbacks when the window reports a swapped frame.
 */
#include "shell/window/quick_page_frame_source.h"

#include <QQuickItem>
#include <QQuickWindow>

QuickRenderNode::QuickRenderNode(QQuickItem* item) : item_(item) {}

QuickRenderNode::~QuickRenderNode() = default;

ombrel::RenderBoxKind QuickRenderNode::kindOf(const QQuickItem& item) {
    using Kind = ombrel::RenderBoxKind;
    // inherits walks the meta-object chain, so Quick controls built on these item types also count
    // as text.
    if (item.inherits("QQuickText") || item.inherits("QQuickTextEdit") ||
        item.inherits("QQuickTextInput")) {
        return Kind::text;
    }
    if (item.inherits("QQuickImageBase")) {
        return Kind::image;
    }
    if (item.inherits("QQuickSwitch")) {
        return Kind::toggle;
    }
    if (item.inherits("QQuickCheckBox")) {
        return Kind::checkbox;
    }
    return Kind::other;
}

ombrel::RenderBoxKind QuickRenderNode::kind() const {
    return item_ ? kindOf(*item_) : ombrel::RenderBoxKind::other;
}

bool QuickRenderNode::isAttached() const {
    // isVisible is the item's effective visibility, so a hidden ancestor also makes the node
    // unattached.
    return item_ && item_->window() != nullptr && item_->isVisible();
}

bool QuickRenderNode::isLaidOut() const {
    // Either side being non-zero counts: a 0×20 item is laid out, a 0×0 one is not.
    return item_ && (item_->width() > 0 || item_->height() > 0);
}

QRectF QuickRenderNode::windowRect() const {
    if (!item_) {
        return {};
    }
    // Mapping to the scene adds every ancestor's offset, giving window coordinates.
    return item_->mapRectToScene(QRectF(0, 0, item_->width(), item_->height()));
}

QString QuickRenderNode::describe() const {
    if (!item_) {
        return QStringLiteral("(gone)");
    }
    const QString name = item_->objectName();
    // Example: "QQuickText title" for an item named title, and the class name alone when there is
    // no name.
    return QString::fromLatin1(item_->metaObject()->className()) +
           (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
}

std::vector<const ombrel::RenderNode*> QuickRenderNode::children() const {
    // Children are captured once, so items added later are missed by this node; a later walk sees
    // them only through a fresh root from rootNode.
    if (!childrenMade_) {
        childrenMade_ = true;
        if (item_) {
            for (QQuickItem* child : item_->childItems()) {
                children_.push_back(std::make_unique<QuickRenderNode>(child));
            }
        }
    }
    std::vector<const ombrel::RenderNode*> out;
    // The raw pointers stay valid only while this node and its children_ exist.
    out.reserve(children_.size());
    for (const auto& child : children_) {
        out.push_back(child.get());
    }
    return out;
}

QuickPageFrameSource::QuickPageFrameSource(QQuickWindow& window, QObject* parent)
    : QObject(parent), window_(&window) {
    // Emitted on the render thread with the threaded render loop: queued onto this thread.
    connect(&window, &QQuickWindow::frameSwapped, this, &QuickPageFrameSource::onFrameSwapped,
            Qt::QueuedConnection);
}

QuickPageFrameSource::~QuickPageFrameSource() = default;

void QuickPageFrameSource::addPostFrameCallback(std::function<void()> callback) {
    pending_.push_back(std::move(callback));
}

void QuickPageFrameSource::onFrameSwapped() {
    // Callbacks added while these run wait for the next frame.
    auto due = std::exchange(pending_, {});
    for (auto& callback : due) {
        callback();
    }
}

const ombrel::RenderNode* QuickPageFrameSource::rootNode() const {
    if (!window_) {
        return nullptr;
    }
    // Replacing root_ destroys the previous tree, so node pointers from an earlier call dangle
    // afterwards.
    root_ = std::make_unique<QuickRenderNode>(window_->contentItem());
    return root_.get();
}

double QuickPageFrameSource::rootHeight() const {
    return window_ ? window_->contentItem()->height() : 0.0;
}
