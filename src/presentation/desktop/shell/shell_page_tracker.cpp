/*
 * Maps shell locations to telemetry tab names and reports each new location to a reporter. A
 * tracker built without a reporter copies the process-wide default at construction, so
 * setDefaultReporter affects only trackers made afterwards. The built-in default writes the tab to
 * a debug logging category.
 */
#include "presentation/desktop/shell/shell_page_tracker.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShellPages, "plimo.shell.pages")

namespace {

ShellPageTracker::TabViewReporter& defaultReporter() {
    static ShellPageTracker::TabViewReporter reporter = [](const QString& tab) {
        qCDebug(lcShellPages) << "tab_view" << tab;
    };
    return reporter;
}

}  // namespace

// The checks run in order and the first match wins; "send" and "me" must end the path, while
// "detail" and "receive" may appear anywhere. "/transfer/detail/5" gives "detail" and "/send"
// gives "send".
QString tabFromPath(const QString& path) {
    if (path.contains(u"/transfer/detail")) {
        return QStringLiteral("detail");
    }
    if (path.endsWith(u"/send")) {
        return QStringLiteral("send");
    }
    if (path.contains(u"/receive")) {
        return QStringLiteral("receive");
    }
    if (path.endsWith(u"/me")) {
        return QStringLiteral("me");
    }
    return QStringLiteral("home");
}

ShellPageTracker::ShellPageTracker(QObject* parent) : ShellPageTracker(defaultReporter(), parent) {}

ShellPageTracker::ShellPageTracker(TabViewReporter reporter, QObject* parent)
    : QObject(parent), reporter_(std::move(reporter)) {}

void ShellPageTracker::setDefaultReporter(TabViewReporter reporter) {
    defaultReporter() = std::move(reporter);
}

void ShellPageTracker::setLocation(const QString& location) {
    // reported_ makes the first call report even when the location equals the initial empty
    // string.
    if (reported_ && location == location_) {
        return;
    }
    location_ = location;
    reported_ = true;
    emit locationChanged();
    const QString tab = tabFromPath(location_);
    // tabFromPath never returns empty text; the reporter check skips an empty std::function.
    if (reporter_ && !tab.isEmpty()) {
        reporter_(tab);
    }
}
