#pragma once

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "common/time/clock.h"
#include "ombrel_rum/page_render_source.h"

namespace ombrel {

class RumPageClient;

// What the observer reads of a route: its identity, its name and the
// "dialogDisplayName" of its arguments.
struct RouteInfo {
    quintptr identity = 0;
    std::optional<QString> name;
    std::optional<QString> dialogDisplayName;
};

QString convertPageName(const RouteInfo* route);

struct PageInfo {
    quintptr uniqueId = 0;
    QString pageName;

    static PageInfo route(const RouteInfo& route);
    bool isUnknown() const;
    bool operator==(const PageInfo& other) const { return uniqueId == other.uniqueId; }
};

enum class NavigatorType { push, pop, remove, replace };

// Keeps the navigator's page stack, reports a page view for every push and
// times the first screen of every page pushed or replaced in.
class PageNavigatorObserver {
public:
    // The process-wide observer.
    static PageNavigatorObserver& instance();

    explicit PageNavigatorObserver(Clock& clock = Clock::system());

    // Binds the client and starts watching frames (once a frame source is set).
    void init(RumPageClient* client);
    void setFrameSource(PageFrameSource* source);

    void didPush(const RouteInfo& route, const RouteInfo* previous);
    void didReplace(const RouteInfo* newRoute, const RouteInfo* oldRoute);
    void didPop(const RouteInfo& route, const RouteInfo* previous);
    void didRemove(const RouteInfo& route, const RouteInfo* previous);

    const std::vector<PageInfo>& pageStack() const { return pageStack_; }

private:
    void handleNavigation(NavigatorType type);
    void scheduleFrameCallback();
    void onPostFrame();
    void walk(const RenderNode& node);
    void checkBox(const RenderNode& node);
    void checkLessWidgetLoaded();
    void reportLoadTime();
    void refreshReportState();

    Clock& clock_;
    RumPageClient* client_ = nullptr;
    PageFrameSource* frames_ = nullptr;
    bool frameCallbackArmed_ = false;
    std::vector<PageInfo> pageStack_;
    std::optional<PageInfo> currentPage_;
    qint64 startTime_ = 0;
    qint64 frameTime_ = 0;
    qint64 loadedTime_ = 0;
    QRectF curLoadArea_;
    bool loaded_ = false;
    std::optional<PageInfo> measuredPage_;
    bool reported_ = false;
};

}  // namespace ombrel
