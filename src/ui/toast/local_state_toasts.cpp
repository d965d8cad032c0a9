/*
 * Turns local-state notices into a warning log line and a warning toast. watch connects the core's
 * log messages to localStateNoticeOf, and tellIfReset builds an appState notice from a StateBox.
 * Both go through show, which logs the notice, adds its translated message to this run's list and
 * shows all messages joined in one toast.
 */
#include "ui/toast/local_state_toasts.h"

#include <QFileInfo>

#include "bridge/core_events.h"
#include "common/logger/app_logger.h"
#include "common/storage/state_box.h"
#include "core2app/event.pb.h"
#include "i18n/locale_settings.h"
#include "ui/toast/toast_controller.h"

LocalStateToasts::LocalStateToasts(CoreEvents& events, ToastController& toasts, QObject* parent)
    : QObject(parent), events_(events), toasts_(toasts) {}

void LocalStateToasts::watch() {
    // A second connection would show each notice twice.
    if (watching_) {
        return;
    }
    watching_ = true;
    connect(&events_, &CoreEvents::logMessage, this,
            [this](const core2app::Event_FAF_LogMessage& line) {
                if (const auto notice = localStateNoticeOf(line)) {
                    show(*notice);
                }
            });
}

QString LocalStateToasts::messageFor(const LocalStateNotice& notice) {
    switch (notice.kind) {
        case LocalStateNotice::Kind::database:
            // keptAs, the name the replaced file was kept under, is placed into the translated
            // text.
            return t().app().databaseReplaced(notice.keptAs);
        case LocalStateNotice::Kind::identity:
            return t().app().identityReplaced(notice.keptAs);
        case LocalStateNotice::Kind::appState:
            return t().app().stateReset(notice.keptAs);
    }
    // Reached only for a kind outside the enum; the result is an empty string.
    return {};
}

void LocalStateToasts::tellIfReset(const StateBox& box) {
    if (!box.setAsidePath().isEmpty()) {
        // Only the file name goes into the notice, not the whole set-aside path.
        show({LocalStateNotice::Kind::appState, QFileInfo(box.setAsidePath()).fileName()});
    }
}

void LocalStateToasts::show(const LocalStateNotice& notice) {
    if (notice.kind == LocalStateNotice::Kind::appState) {
        logger().warn(
            QStringLiteral("the app's state file could not be read and was reset, kept as ") +
            notice.keptAs);
    } else {
        logger().warn(QStringLiteral("the core replaced damaged ") +
                      (notice.kind == LocalStateNotice::Kind::database
                           ? QStringLiteral("database")
                           : QStringLiteral("identity")) +
                      QStringLiteral(", kept as ") + notice.keptAs);
    }
    // Messages accumulate: a database notice followed by an appState notice shows both sentences,
    // joined by a space, in one toast lasting kDuration.
    messages_.append(messageFor(notice));
    toasts_.show(messages_.join(QLatin1Char(' ')), AppToastKind::warning, kDuration);
}
