/*
 * Mirrors the app navigator's page stack from push, replace, pop and remove notifications, reports
 * a page view on each push, and measures how long a pushed or replaced page takes to fill its
 * first screen. After init and setFrameSource, a post-frame callback is kept armed so onPostFrame
 * runs after every drawn frame; it walks the render tree and unions the rectangles of counted
 * items until they span the window height below kTopInset. When that area fills, or else at the
 * end of the first frame walked after the navigation, the elapsed time is sent once to the
 * client's performance URL.
 */
#include "ombrel_rum/page_navigator_observer.h"

#include "common/process/process_service.h"

#include <QDateTime>

#include <algorithm>

#include "ombrel_rum/ombrel.h"
#include "ombrel_rum/rum_log.h"

namespace ombrel {

namespace {

// Items whose bottom edge is at or above this many logical pixels are ignored, and this height is
// taken off the window height before the coverage ratio is computed.
constexpr double kTopInset = 76.0;

QString nameOf(const RouteInfo* route) {
    return convertPageName(route);
}

QString describeStack(const std::vector<PageInfo>& stack) {
    QStringList names;
    for (const auto& page : stack) {
        names << page.pageName;
    }
    return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString typeName(NavigatorType type) {
    switch (type) {
        case NavigatorType::push:
            return QStringLiteral("push");
        case NavigatorType::pop:
            return QStringLiteral("pop");
        case NavigatorType::remove:
            return QStringLiteral("remove");
        case NavigatorType::replace:
            return QStringLiteral("replace");
    }
    return {};
}

}  // namespace

// A dialog display name takes precedence over the route name; with neither, or with a null route,
// the name is "unknown", and the root route "/" is reported as "firstPage".
QString convertPageName(const RouteInfo* route) {
    QString name = QStringLiteral("unknown");
    if (route) {
        if (route->dialogDisplayName) {
            name = *route->dialogDisplayName;
        } else if (route->name) {
            name = *route->name;
        }
    }
    return name == QStringLiteral("/") ? QStringLiteral("firstPage") : name;
}

PageInfo PageInfo::route(const RouteInfo& route) {
    return PageInfo{route.identity, convertPageName(&route)};
}

// Also true for any name that ends in "unknown", not only for the exact fallback of
// convertPageName.
bool PageInfo::isUnknown() const {
    return pageName.isEmpty() || pageName.endsWith(QStringLiteral("unknown"));
}

PageNavigatorObserver& PageNavigatorObserver::instance() {
    return ProcessService<PageNavigatorObserver>::current();
}

PageNavigatorObserver::PageNavigatorObserver(Clock& clock) : clock_(clock) {}

void PageNavigatorObserver::init(RumPageClient* client) {
    client_ = client;
    scheduleFrameCallback();
}

// Clearing the armed flag lets a callback be registered on the new source at once; the one still
// pending on the old source sees that its captured source differs and does nothing.
void PageNavigatorObserver::setFrameSource(PageFrameSource* source) {
    frames_ = source;
    frameCallbackArmed_ = false;
    scheduleFrameCallback();
}

void PageNavigatorObserver::scheduleFrameCallback() {
    // Needs both a client and a frame source, and keeps at most one callback pending at a time.
    if (!client_ || !frames_ || frameCallbackArmed_) {
        return;
    }
    frameCallbackArmed_ = true;
    // The callback re-arms itself after each frame, so onPostFrame runs after every drawn frame
    // for as long as this source stays set.
    frames_->addPostFrameCallback([this, source = frames_] {
        if (source != frames_) {
            return;
        }
        frameCallbackArmed_ = false;
        onPostFrame();
        scheduleFrameCallback();
    });
}

void PageNavigatorObserver::didPush(const RouteInfo& route, const RouteInfo* previous) {
    qCDebug(lcOmbrelPagePerformance).noquote()
        << QStringLiteral("[PageNavigatorObserver][didPush]route: ") + nameOf(&route) +
               QStringLiteral(", pre: ") + nameOf(previous);
    const PageInfo page = PageInfo::route(route);
    if (client_) {
        // The page view is reported before the stack changes, whether or not a measurement starts.
        client_->reportEvent(QStringLiteral("[PagePV]pageName: ") + page.pageName);
    }
    pageStack_.push_back(page);
    handleNavigation(NavigatorType::push);
}

void PageNavigatorObserver::didReplace(const RouteInfo* newRoute, const RouteInfo* oldRoute) {
    qCDebug(lcOmbrelPagePerformance).noquote()
        << QStringLiteral("[PageNavigatorObserver][didReplace]newRoute: ") + nameOf(newRoute) +
               QStringLiteral(", oldRoute: ") + nameOf(oldRoute);
    // A null new route becomes an entry with id 0 named "unknown".
    const PageInfo page = newRoute ? PageInfo::route(*newRoute) : PageInfo{0, nameOf(nullptr)};
    auto found = pageStack_.end();
    if (oldRoute) {
        found = std::find_if(pageStack_.begin(), pageStack_.end(), [&](const PageInfo& entry) {
            return entry.uniqueId == oldRoute->identity;
        });
    }
    // When the old route is null or not on the stack, the new page is appended rather than
    // replacing anything.
    if (found == pageStack_.end()) {
        pageStack_.push_back(page);
    } else {
        *found = page;
    }
    handleNavigation(NavigatorType::replace);
}

void PageNavigatorObserver::didPop(const RouteInfo& route, const RouteInfo* previous) {
    qCDebug(lcOmbrelPagePerformance).noquote()
        << QStringLiteral("[PageNavigatorObserver][didPop]route: ") + nameOf(&route) +
               QStringLiteral(", pre: ") + nameOf(previous);
    // Pops the top entry without matching it against route; on an empty stack the call is ignored
    // and the timing state stays untouched.
    if (pageStack_.empty()) {
        return;
    }
    pageStack_.pop_back();
    handleNavigation(NavigatorType::pop);
}

void PageNavigatorObserver::didRemove(const RouteInfo& route, const RouteInfo* previous) {
    qCDebug(lcOmbrelPagePerformance).noquote()
        << QStringLiteral("[PageNavigatorObserver][didRemove]route: ") + nameOf(&route) +
               QStringLiteral(", pre: ") + nameOf(previous);
    const auto found = std::find_if(pageStack_.begin(), pageStack_.end(), [&](const PageInfo& e) {
        return e.uniqueId == route.identity;
    });
    // A route that is not on the stack changes nothing and triggers no navigation handling.
    if (found == pageStack_.end()) {
        return;
    }
    pageStack_.erase(found);
    handleNavigation(NavigatorType::remove);
}

void PageNavigatorObserver::handleNavigation(NavigatorType type) {
    qCDebug(lcOmbrelPagePerformance).noquote()
        << QStringLiteral("[PageNavigatorObserver][handleNavigation]type: ") + typeName(type) +
               QStringLiteral(", stack: ") + describeStack(pageStack_);
    // Without a client nothing is tracked, not even the current page.
    if (!client_) {
        return;
    }
    const std::optional<PageInfo> top =
        pageStack_.empty() ? std::nullopt : std::optional<PageInfo>(pageStack_.back());
    // PageInfo equality compares only uniqueId, so removing a page below the top, or replacing the
    // top with an entry of the same id, leaves the timing state as it was.
    if (top == currentPage_) {
        return;
    }
    // A measured page that has left the stack loses its measurement, so a later frame cannot time
    // it through checkLessWidgetLoaded.
    if (measuredPage_ &&
        std::find(pageStack_.begin(), pageStack_.end(), *measuredPage_) == pageStack_.end()) {
        measuredPage_.reset();
    }
    // Only push and replace start a new measurement; after a pop or remove, the loaded and
    // reported flags carry over unchanged.
    if (type == NavigatorType::push || type == NavigatorType::replace) {
        startTime_ = clock_.nowMs();
        frameTime_ = 0;
        loadedTime_ = 0;
        curLoadArea_ = QRectF();
        loaded_ = false;
        measuredPage_ = top;
        reported_ = false;
    }
    currentPage_ = top;
}

// Returns early once the page counts as loaded, so later frames do no work until the next push or
// replace resets loaded_.
void PageNavigatorObserver::onPostFrame() {
    if (loaded_ || !frames_) {
        return;
    }
    frameTime_ = clock_.nowMs();
    // The area is rebuilt from scratch each frame, so items drawn in an earlier frame do not add
    // to this one.
    curLoadArea_ = QRectF();
    if (const RenderNode* root = frames_->rootNode()) {
        walk(*root);
    }
    checkLessWidgetLoaded();
}

// Depth-first, each node before its children, and it stops the moment checkBox marks the page
// loaded.
void PageNavigatorObserver::walk(const RenderNode& node) {
    checkBox(node);
    if (loaded_) {
        return;
    }
    for (const RenderNode* child : node.children()) {
        if (child) {
            walk(*child);
        }
        if (loaded_) {
            return;
        }
    }
}

void PageNavigatorObserver::checkBox(const RenderNode& node) {
    if (node.kind() == RenderBoxKind::other || !node.isAttached()) {
        return;
    }
    if (!node.isLaidOut()) {
        qCDebug(lcOmbrelPagePerformance).noquote()
            << QStringLiteral("[PageNavigatorObserver][checkWidgetLoaded]not laid out: ") +
                   node.describe();
        return;
    }
    const QRectF rect = node.windowRect();
    if (rect.bottom() <= kTopInset) {
        return;
    }
    // The union is a bounding rectangle, so gaps count as covered. With a window height of 800,
    // available is 724; items spanning y 80–200 and 700–800 unite to a height of 720, short of the
    // mark, and one more item from y 76 to 100 raises it to 724, a ratio of 1.0.
    curLoadArea_ = curLoadArea_.isNull() ? rect : curLoadArea_.united(rect);
    const double available = frames_->rootHeight() - kTopInset;
    // A non-positive available height never counts as loaded.
    loaded_ = available > 0 && curLoadArea_.height() / available >= 1.0;
    if (loaded_) {
        loadedTime_ = clock_.nowMs();
        reportLoadTime();
        refreshReportState();
    }
}

// Runs after each walked frame: if the walk did not fill the screen but a measured page exists,
// the frame's own time is taken as the load time, so the first frame walked after a push or
// replace ends the measurement either way.
void PageNavigatorObserver::checkLessWidgetLoaded() {
    if (loaded_ || frameTime_ <= 0 || !measuredPage_) {
        return;
    }
    loaded_ = true;
    loadedTime_ = frameTime_;
    qCDebug(lcOmbrelPagePerformance)
        << "[PageNavigatorObserver][checkLessWidgetLoaded]page time record";
    reportLoadTime();
    refreshReportState();
}

void PageNavigatorObserver::reportLoadTime() {
    if (!loaded_ || reported_) {
        return;
    }
    // Time from the navigation to the load; for example, a push at 1000 ms and a load at 1350 ms
    // give firstScreenTiming=350.
    const qint64 time = loadedTime_ - startTime_;
    const QString pageName = currentPage_ ? currentPage_->pageName : convertPageName(nullptr);
    qCDebug(lcOmbrelPagePerformance).noquote()
        << QStringLiteral("[PageNavigatorObserver][_pageLoadTime]report page:") + pageName +
               QStringLiteral(", load time:") + QString::number(time) + QStringLiteral("ms");
    if (!client_) {
        return;
    }
    // The page name serves as both from and referer, and the network timing fields are sent as -1.
    client_->sendPerformance(
        client_->performanceUrl() + QStringLiteral("?from=") + pageName +
        QStringLiteral("&referer=") + pageName + QStringLiteral("&firstScreenTiming=") +
        QString::number(time) +
        QStringLiteral("&dnsLookup=-1&tcp=-1&ssl=-1&ttfb=-1&contentDownload=-1&domParse=-1"
                       "&resourceDownload=-1"));
}

// Every measured page is timed once, also one without a known name.
void PageNavigatorObserver::refreshReportState() {
    // Runs after reportLoadTime, so reported_ is set only once a report has been attempted, and it
    // then blocks further reports until the next push or replace.
    if (!reported_ && measuredPage_ && loaded_) {
        reported_ = true;
    }
}

}  // namespace ombrel
