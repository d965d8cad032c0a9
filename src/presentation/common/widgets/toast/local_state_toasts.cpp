/*
 * Turns core log messages that report a replaced database or identity into warning toasts. watch
 * subscribes to the event stream once. Each notice is logged and its text is appended to
 * messages_, and the whole list is shown as one toast.
 */
#include "presentation/common/widgets/toast/local_state_toasts.h"

#include "common/logger/app_logger.h"
#include "core2app/event.pb.h"
#include "i18n/locale_settings.h"
#include "native/eventer/ffi_event_stream.h"
#include "presentation/common/widgets/toast/toast_controller.h"

LocalStateToasts::LocalStateToasts(FFIEventStream& events, ToastController& toasts, QObject* parent)
    : QObject(parent), events_(events), toasts_(toasts) {}

void LocalStateToasts::watch() {
    // Guards against a second subscription, which would show each notice twice.
    if (watching_) {
        return;
    }
    watching_ = true;
    events_.onLogMessage(this, [this](const core2app::Event& event) {
        if (const auto notice = localStateNoticeOf(event.logmessage())) {
            show(*notice);
        }
    });
}

QString LocalStateToasts::messageFor(const LocalStateNotice& notice) {
    switch (notice.kind) {
        case LocalStateNotice::Kind::database:
            return t().app().databaseReplaced(notice.keptAs);
        case LocalStateNotice::Kind::identity:
            return t().app().identityReplaced(notice.keptAs);
    }
    // Reached only for a kind value outside the enum, and yields an empty text.
    return {};
}

void LocalStateToasts::show(const LocalStateNotice& notice) {
    logger().warn(QStringLiteral("the core replaced damaged ") +
                  (notice.kind == LocalStateNotice::Kind::database ? QStringLiteral("database")
                                                                   : QStringLiteral("identity")) +
                  QStringLiteral(", kept as ") + notice.keptAs);
    // messages_ is not cleared in this file, so later toasts repeat earlier texts: a database
    // notice followed by an identity notice shows both texts joined by a space.
    messages_.append(messageFor(notice));
    toasts_.show(messages_.join(QLatin1Char(' ')), AppToastKind::warning, kDuration);
}
