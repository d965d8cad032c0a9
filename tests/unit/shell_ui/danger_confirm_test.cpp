/*
 * Checks that a danger confirmation resolves to true only when its request is confirmed. askWith
 * builds a local DialogHost and attaches or detaches its presenter. It answers each emitted
 * request on a later event-loop turn, then drives the coroutine through a local event loop until
 * it yields a result.
 */
#include "ui/dialog/danger_confirm_request.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace {

// Runs the dialog with a presenter that answers through `answer`, and returns its result.
bool askWith(const std::function<void(DangerConfirmRequest&)>& answer, bool presenter = true) {
    DialogHost host(nullptr);
    // With presenter false, NoDialogLayerMeansNoConfirmation expects false even though the answer
    // it passes confirms.
    host.setPresenterAttached(presenter);
    QObject::connect(&host, &DialogHost::dangerConfirmRequested, [&](DangerConfirmRequest* r) {
        EXPECT_EQ(r->title(), QStringLiteral("Delete device?"));
        // Answer later, as a person would.
        QTimer::singleShot(0, r, [r, &answer] { answer(*r); });
    });
    std::optional<bool> result;
    QEventLoop loop;
    auto run = [&]() -> QCoro::Task<void> {
        result = co_await showAppDangerConfirmDialog(
            QStringLiteral("Delete device?"), QStringLiteral("It can be found again."),
            QStringLiteral("Cancel"), QStringLiteral("Delete"), host);
        loop.quit();
    };
    auto task = run();
    // The coroutine may already have finished before reaching this line, so loop.quit() has run
    // before exec(). A quit before exec has no effect, and exec would then block for good, so the
    // loop is entered only while no result exists.
    if (!result) {
        loop.exec();
    }
    return result.value();
}

}  // namespace

TEST(DangerConfirm, TrueOnlyWhenConfirmed) {
    EXPECT_TRUE(askWith([](DangerConfirmRequest& r) { r.confirm(); }));
    EXPECT_FALSE(askWith([](DangerConfirmRequest& r) { r.cancel(); }));
    EXPECT_FALSE(askWith([](DangerConfirmRequest& r) { r.dismiss(); }));
    // The first answer counts.
    EXPECT_FALSE(askWith([](DangerConfirmRequest& r) {
        r.dismiss();
        r.confirm();
    }));
}

TEST(DangerConfirm, NoDialogLayerMeansNoConfirmation) {
    EXPECT_FALSE(askWith([](DangerConfirmRequest& r) { r.confirm(); }, false));
}
