#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

#include "ombrel_rum/page_render_source.h"

class QQuickItem;
class QQuickWindow;

// One item of a Qt Quick window as the first-screen measurement sees it: texts (Text, TextEdit,
// TextInput and the controls built on them), images, switches and checkboxes count.
class QuickRenderNode : public ombrel::RenderNode {
public:
    explicit QuickRenderNode(QQuickItem* item);
    ~QuickRenderNode() override;

    ombrel::RenderBoxKind kind() const override;
    // In a window and visible.
    bool isAttached() const override;
    bool isLaidOut() const override;
    QRectF windowRect() const override;
    QString describe() const override;
    std::vector<const ombrel::RenderNode*> children() const override;

    static ombrel::RenderBoxKind kindOf(const QQuickItem& item);

private:
    QPointer<QQuickItem> item_;
    // Made on the first walk below this node, kept for the rest of the walk.
    mutable std::vector<std::unique_ptr<QuickRenderNode>> children_;
    mutable bool childrenMade_ = false;
};

// The frames of a Qt Quick window: callbacks run on the UI thread once the next frame has been
// drawn and swapped to the screen.
class QuickPageFrameSource : public QObject, public ombrel::PageFrameSource {
    Q_OBJECT
public:
    explicit QuickPageFrameSource(QQuickWindow& window, QObject* parent = nullptr);
    ~QuickPageFrameSource() override;

    void addPostFrameCallback(std::function<void()> callback) override;
    // The window's content item; a fresh view of it on every call.
    const ombrel::RenderNode* rootNode() const override;
    double rootHeight() const override;

private:
    void onFrameSwapped();

    QPointer<QQuickWindow> window_;
    std::vector<std::function<void()>> pending_;
    mutable std::unique_ptr<QuickRenderNode> root_;
};
