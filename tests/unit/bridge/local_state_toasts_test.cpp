// The person is told when the core replaced damaged local state at start.
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>

#include "bridge/local_state_notice.h"
#include "bridge_fixture.h"
#include "common/storage/state_box.h"
#include "support/fake_clock.h"
#include "ui/toast/local_state_toasts.h"
#include "ui/toast/toast_controller.h"

using namespace Qt::StringLiterals;

namespace {

using core2app::Event;

// Expected toast for a replaced database, ending with the kept file name taken from the log
// message.
constexpr char kDatabaseText[] =
    "Plimo's data file was damaged, so a new one was started. Transfer history, devices and "
    "settings start over. The damaged file was kept as plimo-core.db.corrupt-20261215T212800Z.";
constexpr char kIdentityText[] =
    "This device's identity files were damaged, so a new identity was made. Other devices will "
    "see this one as a new device. The damaged files were kept as "
    "peer_key.pem.corrupt-20261215T212800Z, peer_cert.pem.corrupt-20261215T212800Z.";

// Builds a warning log event like the ones the core sends: caller picks which local state was
// replaced, and message carries the kept name or names.
Event logMessage(const std::string& caller, const std::string& message) {
    Event event;
    auto* payload = event.mutable_logmessage();
    payload->set_level(core2app::LOG_LEVEL_WARN);
    payload->set_caller(caller);
    payload->set_message(message);
    return event;
}

class LocalStateToastsTest : public FakeCoreTest {
protected:
    void SetUp() override {
        FakeCoreTest::SetUp();
        // Watching begins before the core starts: what it says while starting is not missed.
        toasts.watch();
        ASSERT_TRUE(stack.start());
    }

    // Posts and then drains, so any toast is already up when post returns.
    void post(const Event& event) {
        ASSERT_TRUE(fake.postEvent(event));
        task_runner::drainEvents();
    }

    BridgeStack stack;
    FakeClock clock;
    ToastController toastController{clock};
    // Declared after stack and toastController, so both exist when it is built, because members
    // are built in declaration order.
    LocalStateToasts toasts{stack.events, toastController};
};

TEST_F(LocalStateToastsTest, ReplacedDatabaseOrIdentityIsShownWithTheKeptName) {
    struct Case {
        const char* caller;
        const char* keptAs;
        const char* shown;
    };
    // The database and identity callers, each with the kept name its message carries and the full
    // text it must produce.
    const Case cases[] = {
        {"local-state.database", "plimo-core.db.corrupt-20261215T212800Z", kDatabaseText},
        {"local-state.identity",
         "peer_key.pem.corrupt-20261215T212800Z, peer_cert.pem.corrupt-20261215T212800Z",
         kIdentityText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        LogCapture log{QStringLiteral("plimo.app")};
        // A separate controller and watcher for each case keep the case's toast apart from the
        // fixture's, which also sees the post.
        ToastController shown{clock};
        LocalStateToasts single{stack.events, shown};
        single.watch();
        post(logMessage(c.caller, c.keptAs));

        ASSERT_TRUE(shown.isVisible());
        EXPECT_EQ(shown.message(), QString::fromUtf8(c.shown));
        EXPECT_EQ(shown.kindName(), u"warning"_s);
        // One line from each watcher: the fixture's and this one.
        EXPECT_EQ(log.startingWith(u"the core replaced damaged"_s).size(), 2u);
        // Up long enough to read, then gone.
        clock.advance(LocalStateToasts::kDuration - std::chrono::milliseconds(1));
        EXPECT_TRUE(shown.isVisible());
        // The last millisecond of kDuration hides the toast.
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_FALSE(shown.isVisible());
    }
}

TEST_F(LocalStateToastsTest, BothReplacedAtOneStartAreShownTogether) {
    post(logMessage("local-state.database", "plimo-core.db.corrupt-20261215T212800Z"));
    post(logMessage(
        "local-state.identity",
        "peer_key.pem.corrupt-20261215T212800Z, peer_cert.pem.corrupt-20261215T212800Z"));
    // Two notices at one start are joined into a single message, separated by one space.
    EXPECT_EQ(toastController.message(),
              QString::fromUtf8(kDatabaseText) + u' ' + QString::fromUtf8(kIdentityText));
}

// The application's own state file that could not be read is moved aside: the person is told
// once, with the name it was kept under, beside what the core says.
TEST_F(LocalStateToastsTest, AnUnreadableStateFileIsToldOnceWithTheKeptName) {
    QTemporaryDir folder;
    {
        // The inner scope closes the file before StateBox opens it; text that is not JSON makes
        // open move the file aside.
        QFile file(folder.filePath(StateBox::fileName()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{ not json");
    }
    const std::shared_ptr<StateBox> reset = StateBox::open(folder.path(), clock);
    ASSERT_FALSE(reset->setAsidePath().isEmpty());
    // Only the file name of the kept path goes into the toast.
    const QString keptAs = QFileInfo(reset->setAsidePath()).fileName();
    post(logMessage("local-state.database", "plimo-core.db.corrupt-20261215T212800Z"));
    // The state-file notice is appended after the core's database notice in the same toast.
    toasts.tellIfReset(*reset);
    EXPECT_EQ(toastController.message(),
              QString::fromUtf8(kDatabaseText) + u' ' +
                  u"Plimo's own settings file couldn't be read, so its settings (such as the "
                  u"appearance) start over. The unreadable file was kept as "_s +
                  keptAs + u'.');

    // The next start finds a fresh file: nothing to tell.
    ToastController next{clock};
    LocalStateToasts again{stack.events, next};
    // The folder now holds a readable file, so opening it again gives nothing to tell and no toast
    // appears.
    again.tellIfReset(*StateBox::open(folder.path(), clock));
    EXPECT_FALSE(next.hasToast());
}

TEST_F(LocalStateToastsTest, OtherLogMessagesShowNothing) {
    // Cases: an unrelated caller, a blank message, an unknown local-state caller, and a kept name
    // with no caller; none of them may raise a toast.
    for (const auto& [caller, message] :
         std::vector<std::pair<std::string, std::string>>{{"core", "core started"},
                                                          {"local-state.database", "  "},
                                                          {"local-state.other", "x.corrupt-1"},
                                                          {"", "plimo-core.db.corrupt-1"}}) {
        post(logMessage(caller, message));
    }
    EXPECT_FALSE(toastController.hasToast());
}

}  // namespace
