#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

namespace ombrel {

// The kinds of drawn items that count towards a page's first screen.
enum class RenderBoxKind { other, text, image, toggle, checkbox };

// One node of the window's item tree, as the first-screen measurement sees it.
class RenderNode {
public:
    virtual ~RenderNode() = default;
    virtual RenderBoxKind kind() const = 0;
    // Part of a shown window.
    virtual bool isAttached() const = 0;
    // Has been laid out (has a size).
    virtual bool isLaidOut() const = 0;
    // In window coordinates, logical pixels.
    virtual QRectF windowRect() const = 0;
    virtual QString describe() const = 0;
    virtual std::vector<const RenderNode*> children() const = 0;
};

// The window that pages are drawn into.
class PageFrameSource {
public:
    virtual ~PageFrameSource() = default;
    // Runs `callback` once, after the next drawn frame.
    virtual void addPostFrameCallback(std::function<void()> callback) = 0;
    virtual const RenderNode* rootNode() const = 0;
    virtual double rootHeight() const = 0;
};

}  // namespace ombrel
