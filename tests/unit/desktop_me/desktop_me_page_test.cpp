// The settings page's logic over the whole bridge and the fake core, with a fake clock, a fake
// folder chooser and a fake opener.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <unistd.h>
#include <stdexcept>
#include <type_traits>

#include "bootstrap/app_services.h"
#include "common/storage/state_box.h"
#include "configs/official_channels.h"
#include "configs/theme/theme_preference_model.h"
#include "i18n/locale_settings.h"
#include "platform/system_opener.h"
#include "settings/desktop_me_page_controller.h"
#include "support/fake_clock.h"
#include "support/log_free_parts.h"
#include "ui/choosers/path_chooser.h"
#include "ui/toast/toast_sink.h"
#include "unit/bridge/bridge_fixture.h"

namespace {

using namespace std::chrono_literals;
using core2app::FFIRequest;
using core2app::FFIResponse;

// The name planted as a link inside a chosen folder, to check that the page's write check neither
// follows nor truncates what already sits there.
constexpr QLatin1StringView kProbeName(".plimo_write_test");

// Answers every folder request with `answer` exactly as set, blanks included, and records each
// call so tests can count and inspect them; chooseFiles always yields an empty list.
class FakeChooser : public PathChooser {
public:
    QCoro::Task<QStringList> chooseFiles(QString) override { co_return {}; }
    // The call is counted and its title kept before a failure is thrown, so a failing request
    // still shows in asked and titles.
    QCoro::Task<QString> chooseFolder(QString title) override {
        ++asked;
        titles.append(title);
        if (fail) {
            throw std::runtime_error("portal refused");
        }
        co_return QString(answer);  // a copy: the task's result is moved from
    }
    // Records the folder the next chooser is told to open in.
    void openNextIn(const QString& folder) override { openedIn.append(folder); }
    QString answer;
    QStringList openedIn;
    bool fail = false;
    int asked = 0;
    QStringList titles;
};

// Records every folder and link it is asked to open and answers all with `succeed`, so a test can
// make opening fail.
class FakeOpener : public SystemOpener {
public:
    QCoro::Task<bool> openFolder(QString path) override {
        folders.append(path);
        co_return succeed;
    }
    QCoro::Task<bool> openLink(QUrl link) override {
        links.append(link);
        co_return succeed;
    }
    bool succeed = true;
    QStringList folders;
    QList<QUrl> links;
};

// The defaulted equality lets gmock's ElementsAre compare whole recorded toasts.
struct Toast {
    QString message;
    AppToastKind kind;
    bool operator==(const Toast&) const = default;
};

// Keeps every toast shown.
class RecordingToasts : public ToastSink {
public:
    // Holds a reference to the vector, which must outlive the sink; the fixture declares toasts
    // before toastSink, so it is built first and destroyed last.
    explicit RecordingToasts(std::vector<Toast>& shown) : shown_(shown) {}
    // Appends in order of arrival, so ElementsAre checks the order of toasts too.
    void toast(AppToastKind kind, const QString& message) override {
        shown_.push_back({message, kind});
    }

private:
    std::vector<Toast>& shown_;
};

// gtest prints Toasts in failure messages through this; every kind other than success prints as
// "other".
void PrintTo(const Toast& toast, std::ostream* os) {
    *os << (toast.kind == AppToastKind::success ? "success: " : "other: ")
        << toast.message.toStdString();
}

// A GetAppSetting answer carrying `path` as the download path; like the other reply makers it
// starts from replyTo with an empty request id.
FFIResponse settingReply(const std::string& path) {
    FFIResponse response = replyTo("");
    response.mutable_getappsetting()->mutable_appsetting()->set_downloadpath(path);
    return response;
}

// A local device answer with a fixed id and the given name; the platform is Linux unless given.
FFIResponse deviceReply(const std::string& name, core2app_entity::DevicePlatform platform =
                                                     core2app_entity::PLATFORM_LINUX) {
    FFIResponse response = replyTo("");
    auto* info = response.mutable_getlocaldeviceinfo()->mutable_deviceinfo();
    info->set_deviceid("device-1");
    info->set_devicename(name);
    info->set_deviceplatform(platform);
    return response;
}

// Sets only the empty UpdateDeviceInfo body, which is all a successful rename reply holds here.
FFIResponse updateNameOk() {
    FFIResponse response = replyTo("");
    response.mutable_updatedeviceinfo();
    return response;
}

// The same for a successful download path save.
FFIResponse updatePathOk() {
    FFIResponse response = replyTo("");
    response.mutable_updateappsetting();
    return response;
}

class DesktopMePageTest : public FakeCoreTest {
protected:
    void SetUp() override {
        FakeCoreTest::SetUp();
        // Every test needs a started bridge and a usable state folder, so SetUp stops if either
        // fails; the theme then writes only inside that temporary folder.
        ASSERT_TRUE(stack.start());
        ASSERT_TRUE(stateDir.isValid());
        themeBox = StateBox::open(stateDir.path());
        theme = std::make_unique<ThemePreferenceModel>(*themeBox);
    }

    // A read left unanswered still waits in the client: answer every request while the
    // clock that bounds it is alive, so the waiting calls finish.
    void TearDown() override {
        for (const auto& request : fake.requests()) {
            // Each answer is an empty reply carrying that request's id; drainEvents then lets the
            // waiting calls run before the base teardown.
            fake.postReply(replyTo(request.requestid()));
        }
        task_runner::drainEvents();
        FakeCoreTest::TearDown();
    }

    // The page borrows the fixture's client, clock, toast sink, chooser and opener, so no page
    // made here may outlive the fixture.
    DesktopMeDependencies services() {
        return {.caller = stack.client,
                .clock = clock,
                .toasts = toastSink,
                .chooser = &chooser,
                .opener = &opener};
    }

    // Made without loading: the page stays in its loading form until loadPageData runs.
    std::unique_ptr<DesktopMePageController> makePage() {
        return std::make_unique<DesktopMePageController>(services(), theme.get());
    }

    // A page that has read `path` and the device `name`.
    std::unique_ptr<DesktopMePageController> loadedPage(const std::string& path,
                                                        const std::string& name) {
        fake.scriptReply(settingReply(path));
        fake.scriptReply(deviceReply(name));
        auto page = makePage();
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(task_runner::run(page->loadPageData()));
        return page;
    }

    // Requests of `kind` since the last markRequests().
    std::vector<FFIRequest> requestsOf(FFIRequest::RequestCase kind) {
        std::vector<FFIRequest> found;
        const auto all = fake.requests();
        // Starts at mark, so requests sent before the last markRequests(), such as loadedPage's
        // two reads, are skipped; mark starts at 0, so without a call every request counts.
        for (size_t i = mark; i < all.size(); ++i) {
            if (all[i].request_case() == kind) {
                found.push_back(all[i]);
            }
        }
        return found;
    }
    void markRequests() { mark = fake.requests().size(); }

    size_t mark = 0;

    // The process's language, which the page's texts follow.
    AppServices app{logFreeParts()};
    BridgeStack stack;
    FakeClock clock;
    FakeChooser chooser;
    FakeOpener opener;
    QTemporaryDir stateDir;
    std::shared_ptr<StateBox> themeBox;
    std::unique_ptr<ThemePreferenceModel> theme;
    std::vector<Toast> toasts;
    RecordingToasts toastSink{toasts};
};

// The gateway, the clock and the toasts are references handed in when the page is made: none
// can be left out.
static_assert(!std::is_default_constructible_v<DesktopMeDependencies>);

// A page whose context comes from the root view loads over it; without one it stays empty.
TEST_F(DesktopMePageTest, APageLoadsOverTheContextItIsHanded) {
    // The context carries the same services a page would get straight from the fixture.
    MePageContext context(services());
    DesktopMePageController empty;
    // A page with no context loads without error but sends no request at all.
    empty.componentComplete();
    ASSERT_TRUE(task_runner::run(empty.loadPageData()));
    EXPECT_TRUE(fake.requests().empty());

    // Handed the context, the page reports it back and loads through its services.
    DesktopMePageController page;
    page.setContext(&context);
    EXPECT_EQ(page.context(), &context);
    fake.scriptReply(settingReply("/home/me/Downloads"));
    fake.scriptReply(deviceReply("Studio", core2app_entity::PLATFORM_MACOS));
    ASSERT_TRUE(task_runner::run(page.loadPageData()));
    EXPECT_EQ(page.downloadPath(), QStringLiteral("/home/me/Downloads"));
    EXPECT_EQ(page.deviceName(), QStringLiteral("Studio"));
}

TEST_F(DesktopMePageTest, LoadingShowsThePathAndThisDevice) {
    auto page = makePage();
    // Before any read both parts are loading, Change is disabled and the path shows a placeholder.
    EXPECT_TRUE(page->loadingSettings());
    EXPECT_TRUE(page->loadingDevice());
    EXPECT_FALSE(page->changeEnabled());
    EXPECT_EQ(page->downloadSubtitle(), QStringLiteral("Reading..."));

    // Trailing blanks in the stored path are dropped from what is shown, and a macOS device gets
    // the laptop icon.
    fake.scriptReply(settingReply("/home/me/Downloads  "));
    fake.scriptReply(deviceReply("Studio", core2app_entity::PLATFORM_MACOS));
    ASSERT_TRUE(task_runner::run(page->loadPageData()));

    EXPECT_FALSE(page->loadingSettings());
    EXPECT_FALSE(page->loadingDevice());
    EXPECT_FALSE(page->showDeviceError());
    EXPECT_EQ(page->deviceName(), QStringLiteral("Studio"));
    EXPECT_EQ(page->nameFieldText(), QStringLiteral("Studio"));
    EXPECT_EQ(page->platformIcon(), QStringLiteral("laptop"));
    EXPECT_EQ(page->downloadSubtitle(), QStringLiteral("/home/me/Downloads"));
    EXPECT_EQ(page->downloadSubtitleTooltip(), QStringLiteral("/home/me/Downloads"));
    EXPECT_TRUE(page->canOpenFolder());
    EXPECT_TRUE(page->changeEnabled());
    EXPECT_TRUE(page->canEditName());
    EXPECT_TRUE(toasts.empty());
}

TEST_F(DesktopMePageTest, DeviceReadIsBoundedToFiveSecondsAndLandsWithTheSetting) {
    fake.scriptReply(settingReply("/srv/in"));
    // Mode::none leaves every unscripted request unanswered, here the device read after the
    // scripted setting.
    fake.setDefaultReply(replyTo(""), FakeCore::Mode::none);  // the device read is never answered
    auto page = makePage();
    std::vector<std::pair<bool, bool>> updates;  // (loading settings, loading device)
    // Records both loading flags at each state change, to check they clear in a single change.
    QObject::connect(page.get(), &DesktopMePageController::stateChanged,
                     [&] { updates.emplace_back(page->loadingSettings(), page->loadingDevice()); });
    // Started, not run, so the clock can be moved while the load waits.
    auto loading = task_runner::start([](DesktopMePageController* p) -> QCoro::Task<bool> {
        co_await p->loadPageData();
        co_return true;
    }(page.get()));

    task_runner::drainEvents();
    // One millisecond short of the five-second bound nothing has landed; at 5000 ms the device
    // read times out and both parts show at once.
    clock.advance(4999ms);
    task_runner::drainEvents();
    EXPECT_TRUE(page->loadingSettings()) << "the setting waits for the device";
    EXPECT_TRUE(page->loadingDevice());
    EXPECT_EQ(page->downloadSubtitle(), QStringLiteral("Reading..."));

    clock.advance(1ms);
    ASSERT_TRUE(task_runner::runUntil([&] { return loading->value.has_value(); }));
    EXPECT_TRUE(page->showDeviceError());
    EXPECT_EQ(page->deviceErrorText(),
              QStringLiteral("Timed out while getting device information"));
    EXPECT_FALSE(page->canEditName());
    EXPECT_EQ(page->downloadSubtitle(), QStringLiteral("/srv/in"));
    ASSERT_FALSE(updates.empty());
    EXPECT_EQ(updates.back(), std::make_pair(false, false)) << "one update for both";
    // No recorded change may have one part done while the other is still loading.
    EXPECT_EQ(std::count(updates.begin(), updates.end(), std::make_pair(false, true)), 0);
    EXPECT_EQ(std::count(updates.begin(), updates.end(), std::make_pair(true, false)), 0);

    // Retry shows its loading form, then the device.
    fake.setDefaultReply(deviceReply("Back"));
    // Retry reads the device again, and the default reply now answers it.
    page->retryDevice();
    ASSERT_TRUE(task_runner::runUntil([&] { return !page->loadingDevice(); }));
    EXPECT_FALSE(page->showDeviceError());
    EXPECT_EQ(page->deviceName(), QStringLiteral("Back"));
}

TEST_F(DesktopMePageTest, AnUnansweredSettingKeepsBothInTheirLoadingForm) {
    fake.setDefaultReply(replyTo(""), FakeCore::Mode::none);
    auto page = makePage();
    page->load();
    task_runner::drainEvents();
    // With both reads unanswered, ten seconds on and past the device bound, the page still shows
    // both loading and no device error, because the device's outcome waits for the setting.
    clock.advance(10s);
    task_runner::drainEvents();
    EXPECT_TRUE(page->loadingSettings());
    EXPECT_TRUE(page->loadingDevice());
    EXPECT_FALSE(page->showDeviceError());
}

TEST_F(DesktopMePageTest, FailedReadsShowTheCoreTextOrTheirOwn) {
    struct Case {
        std::string settingInfo;
        std::string deviceInfo;
        QString deviceText;
    };
    // The core's info text follows the error code after a comma; with no info only the code is
    // shown.
    const Case cases[] = {
        {"disk on fire", "no identity", QStringLiteral("FFI error: SYSTEM_ERROR, no identity")},
        {"", "", QStringLiteral("FFI error: SYSTEM_ERROR")},
    };
    // Each case scripts an error for both reads, the setting first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceInfo);
        fake.scriptReply(errorReply(core2app::SYSTEM_ERROR, c.settingInfo));
        fake.scriptReply(errorReply(core2app::SYSTEM_ERROR, c.deviceInfo));
        auto page = makePage();
        ASSERT_TRUE(task_runner::run(page->loadPageData()));
        // A failed setting read leaves Change enabled as the way to try again, but nothing to
        // open.
        EXPECT_TRUE(page->hasSettingsError());
        EXPECT_EQ(page->downloadSubtitle(),
                  QStringLiteral("Read failed. Tap Change to try again."));
        EXPECT_TRUE(page->downloadSubtitleTooltip().isEmpty());
        EXPECT_FALSE(page->canOpenFolder());
        EXPECT_TRUE(page->changeEnabled());
        EXPECT_TRUE(page->showDeviceError());
        EXPECT_EQ(page->deviceErrorText(), c.deviceText);
        // Editing the name is refused while the device read has failed.
        page->startEditDeviceName();
        EXPECT_FALSE(page->editingName());
    }
}

TEST_F(DesktopMePageTest, ABlankPathReadsAsNotSet) {
    // A path of blanks only counts as unset; opening it shows an error and never reaches the
    // opener.
    auto page = loadedPage("   ", "Box");
    EXPECT_EQ(page->downloadSubtitle(), QStringLiteral("No download location set. Set one soon."));
    EXPECT_FALSE(page->canOpenFolder());
    page->openFolder();
    task_runner::drainEvents();
    EXPECT_THAT(toasts,
                testing::ElementsAre(Toast{QStringLiteral("Path is empty and cannot be opened"),
                                           AppToastKind::error}));
    EXPECT_TRUE(opener.folders.isEmpty());
}

TEST_F(DesktopMePageTest, ItsTextsAreAnnouncedAgainInANewLanguage) {
    auto page = loadedPage("   ", "Box");
    QSignalSpy changed(page.get(), &DesktopMePageController::stateChanged);
    QAbstractItemModel* faq = page->faqItems();
    QSignalSpy faqChanged(faq, &QAbstractItemModel::dataChanged);
    // A language change announces the page once and its FAQ model once, over rows 0 to the last.
    emit app.locale().translationsChanged();
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(faqChanged.count(), 1);
    EXPECT_EQ(faqChanged[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(faqChanged[0][1].value<QModelIndex>().row(), faq->rowCount() - 1);
}

// The FAQ dialog reads each row's question and answer by role name.
TEST_F(DesktopMePageTest, TheFaqRowsCarryAQuestionAndItsAnswer) {
    auto page = loadedPage("   ", "Box");
    QAbstractItemModel* faq = page->faqItems();
    // Roles are looked up by name as the dialog does; a missing name gives -1, and every data call
    // below would come back empty.
    const int question = faq->roleNames().key("question", -1);
    const int answer = faq->roleNames().key("answer", -1);
    ASSERT_EQ(faq->rowCount(), 5);
    for (int row = 0; row < faq->rowCount(); ++row) {
        EXPECT_FALSE(faq->index(row, 0).data(question).toString().isEmpty()) << row;
        EXPECT_FALSE(faq->index(row, 0).data(answer).toString().isEmpty()) << row;
    }
    EXPECT_EQ(faq->index(0, 0).data(question).toString(), u"Can't find the other device?");
    EXPECT_EQ(faq->index(4, 0).data(question).toString(), u"Why is the transfer slower?");
}

TEST_F(DesktopMePageTest, SavingTheName) {
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one code point, two units
    const QString accented = QStringLiteral("e\u0301");           // one character, two points
    struct Case {
        const char* name;
        QString typed;
        std::optional<QString> sent;  // none: nothing is sent
        QString shownAfter;
        bool fails = false;
    };
    // Blanks are trimmed and inner runs collapse to one; a blank or unchanged name sends nothing;
    // names are cut to 40 code points, so 41 emoji keep 40 (80 UTF-16 units) and 21 accented
    // letters keep 20 (40 points); a refused name falls back to the old one.
    const Case cases[] = {
        {"blanks between words", QStringLiteral("  Two    words "), QStringLiteral("Two words"),
         QStringLiteral("Core Name")},
        {"blanks only", QStringLiteral("    "), std::nullopt, QStringLiteral("Desk")},
        {"unchanged", QStringLiteral(" Desk "), std::nullopt, QStringLiteral("Desk")},
        {"41 letters", QString(41, u'a'), QString(40, u'a'), QStringLiteral("Core Name")},
        {"41 emoji", emoji.repeated(41), emoji.repeated(40), QStringLiteral("Core Name")},
        {"21 accented letters", accented.repeated(21), accented.repeated(20),
         QStringLiteral("Core Name")},
        {"refused", QStringLiteral("Other"), QStringLiteral("Other"), QStringLiteral("Desk"), true},
    };
    // Each case starts from a fresh page that has read "Desk", with earlier requests marked off
    // and toasts cleared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toasts.clear();
        auto page = loadedPage("/tmp", "Desk");
        markRequests();
        page->startEditDeviceName();
        ASSERT_TRUE(page->editingName());
        page->setNameFieldText(c.typed);
        // Replies are scripted only when a request is expected: the update, then the device read
        // that, after a success, replaces the shown name with "Core Name".
        if (c.sent) {
            fake.scriptReply(c.fails ? errorReply(core2app::PARAM_ERROR, "name refused")
                                     : updateNameOk());
            fake.scriptReply(deviceReply("Core Name"));
        }
        // Started rather than run, so the state right after blur is checked before the core
        // answers: editing has ended and a sent name shows at once.
        auto saving = task_runner::start([](DesktopMePageController* p) -> QCoro::Task<bool> {
            co_await p->saveDeviceNameOnBlur();
            co_return true;
        }(page.get()));
        EXPECT_FALSE(page->editingName());
        if (c.sent && !c.fails) {
            EXPECT_EQ(page->deviceName(), *c.sent) << "shown at once";
        }
        ASSERT_TRUE(task_runner::runUntil([&] { return saving->value.has_value(); }));
        EXPECT_FALSE(page->savingName());

        const auto updates = requestsOf(FFIRequest::kUpdateDeviceInfo);
        if (!c.sent) {
            EXPECT_TRUE(updates.empty());
            EXPECT_TRUE(toasts.empty());
        } else {
            // Exactly one update, carrying the cleaned name; the toast is either the core's error
            // text or the success message.
            ASSERT_EQ(updates.size(), 1u);
            EXPECT_EQ(QString::fromStdString(updates[0].updatedeviceinfo().devicename()), *c.sent);
            EXPECT_THAT(
                toasts,
                testing::ElementsAre(
                    c.fails ? Toast{QStringLiteral("FFI error: PARAM_ERROR, name refused"),
                                    AppToastKind::error}
                            : Toast{QStringLiteral("Device name updated"), AppToastKind::success}));
        }
        // Both the shown name and the field end at the core's name after a success, or at the old
        // name when nothing was sent or the core refused.
        EXPECT_EQ(page->deviceName(), c.shownAfter);
        EXPECT_EQ(page->nameFieldText(), c.shownAfter);
    }
}

TEST_F(DesktopMePageTest, CancellingTheEditRestoresTheSavedNameAndSendsNothing) {
    auto page = loadedPage("/tmp", "Desk");
    markRequests();
    page->startEditDeviceName();
    page->setNameFieldText(QStringLiteral("Other"));
    page->cancelEditDeviceName();
    EXPECT_FALSE(page->editingName());
    EXPECT_EQ(page->nameFieldText(), QStringLiteral("Desk"));
    // The focus leaving the field afterwards saves nothing either.
    ASSERT_TRUE(task_runner::run(page->saveDeviceNameOnBlur()));
    EXPECT_TRUE(requestsOf(FFIRequest::kUpdateDeviceInfo).empty());
    EXPECT_EQ(page->deviceName(), QStringLiteral("Desk"));
    EXPECT_TRUE(toasts.empty());
}

TEST_F(DesktopMePageTest, TheFieldKeepsFortyVisibleCharactersOfAHugePaste) {
    auto page = loadedPage("/tmp", "Desk");
    page->startEditDeviceName();
    QSignalSpy changed(page.get(), &DesktopMePageController::nameFieldTextChanged);
    // 10002 characters are cut to 40 in the field, with a single change signal.
    page->setNameFieldText(QStringLiteral("ab ").repeated(3334));
    EXPECT_EQ(page->nameFieldText().size(), 40);
    EXPECT_EQ(changed.count(), 1);

    // The same cut text again still tells the view, whose text was longer.
    page->setNameFieldText(QStringLiteral("ab ").repeated(20));
    EXPECT_EQ(changed.count(), 2);
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xB0\xF0\x9F\x87\xB7");  // two points
    // 45 flags, two code points each, keep 40 in the field, which counts visible characters; the
    // name sent below is cut again, to 20 flags or 40 code points.
    page->setNameFieldText(flag.repeated(45));
    EXPECT_EQ(page->nameFieldText(), flag.repeated(40));

    fake.scriptReply(updateNameOk());
    fake.scriptReply(deviceReply("Core Name"));
    ASSERT_TRUE(task_runner::run(page->saveDeviceNameOnBlur()));
    const auto updates = requestsOf(FFIRequest::kUpdateDeviceInfo);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(QString::fromStdString(updates[0].updatedeviceinfo().devicename()),
              flag.repeated(20));
}

TEST_F(DesktopMePageTest, AWritableFolderIsSavedAndLeavesNoProbe) {
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/new/inbox");
    // Something already at the probe's name is neither followed nor truncated.
    const QString target = root.path() + QStringLiteral("/precious.txt");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    ASSERT_TRUE(QDir().mkpath(folder));
    // A link at the probe's name pointing to a file outside the folder; afterwards the file must
    // still read "keep me" and the folder hold nothing, the link included.
    ASSERT_TRUE(QFile::link(target, folder + u'/' + kProbeName));

    auto page = loadedPage("/old", "Desk");
    // Blanks around the chooser's answer are trimmed before the path is saved.
    chooser.answer = u"  " + folder + u"  ";
    fake.scriptReply(updatePathOk());
    // The task asks the chooser, checks the folder, then sends one update carrying the cleaned
    // path.
    ASSERT_TRUE(task_runner::run(page->pickDirectoryTask()));

    const auto updates = requestsOf(FFIRequest::kUpdateAppSetting);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(QString::fromStdString(updates[0].updateappsetting().downloadpath()), folder);
    EXPECT_EQ(page->downloadPath(), folder);
    EXPECT_FALSE(page->savingPath());
    EXPECT_TRUE(toasts.empty());
    EXPECT_EQ(chooser.titles, QStringList{QStringLiteral("Choose received files location")});
    // It opened in the location it changes.
    EXPECT_EQ(chooser.openedIn, QStringList{QStringLiteral("/old")});

    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(
        QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        << "nothing of the test is left";

    // A fresh folder keeps nothing at all.
    const QString fresh = root.path() + QStringLiteral("/fresh");
    // This folder is not made by the test before it is picked, yet it is saved.
    chooser.answer = fresh;
    fake.scriptReply(updatePathOk());
    ASSERT_TRUE(task_runner::run(page->pickDirectoryTask()));
    EXPECT_TRUE(
        QDir(fresh).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_EQ(page->downloadPath(), fresh);
}

TEST_F(DesktopMePageTest, UnusableFoldersAreRefusedWithoutAskingTheCore) {
    QTemporaryDir root;
    // Each is refused with the same toast before any request, and the shown path stays /old.
    QStringList refused = {
        QStringLiteral("/proc/plimo-no-such/inbox"),     // a file system that takes no files
        root.path() + QStringLiteral("/with\nnewline"),  // a control character
        QStringLiteral("relative/inbox"),                // not a full path
    };
    // A folder whose parent takes no writes (only meaningful when not running as root).
    const QString locked = root.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The locked case is only added when access() reports no write permission, which root does not
    // get.
    if (::access(QFile::encodeName(locked).constData(), W_OK) != 0) {
        refused.append(locked + QStringLiteral("/inbox"));
    }
    auto page = loadedPage("/old", "Desk");
    for (const QString& path : refused) {
        SCOPED_TRACE(path.toStdString());
        toasts.clear();
        chooser.answer = path;
        ASSERT_TRUE(task_runner::run(page->pickDirectoryTask()));
        EXPECT_THAT(toasts,
                    testing::ElementsAre(
                        Toast{QStringLiteral("Directory is not writable. Choose another location."),
                              AppToastKind::error}));
        EXPECT_EQ(page->downloadPath(), QStringLiteral("/old"));
    }
    EXPECT_TRUE(requestsOf(FFIRequest::kUpdateAppSetting).empty());
    // Refusal happens before anything is made: the folder with a newline in its name does not
    // exist afterwards.
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/with\nnewline")));
    // Write permission comes back so QTemporaryDir can remove the tree.
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(DesktopMePageTest, ACancelledOrFailedChooserSendsNothing) {
    auto page = loadedPage("/old", "Desk");
    // A blank answer counts as a cancelled chooser: no toast and no request.
    chooser.answer = QStringLiteral("   ");
    ASSERT_TRUE(task_runner::run(page->pickDirectoryTask()));
    EXPECT_TRUE(toasts.empty());

    // A throwing chooser gives an error toast instead.
    chooser.fail = true;
    ASSERT_TRUE(task_runner::run(page->pickDirectoryTask()));
    EXPECT_THAT(toasts, testing::ElementsAre(Toast{QStringLiteral("Directory authorization failed"),
                                                   AppToastKind::error}));
    EXPECT_TRUE(requestsOf(FFIRequest::kUpdateAppSetting).empty());
    EXPECT_EQ(chooser.asked, 2);
}

TEST_F(DesktopMePageTest, AFailedSaveKeepsTheOldPath) {
    QTemporaryDir root;
    auto page = loadedPage("/old", "Desk");
    chooser.answer = root.path();
    // The chosen folder is usable, so the save reaches the core; its refusal, with or without info
    // text, toasts and keeps /old.
    for (const auto& [info, text] :
         {std::pair{std::string("download folder is not usable"),
                    QStringLiteral("FFI error: PARAM_ERROR, download folder is not usable")},
          std::pair{std::string(), QStringLiteral("FFI error: PARAM_ERROR")}}) {
        toasts.clear();
        fake.scriptReply(errorReply(core2app::PARAM_ERROR, info));
        ASSERT_TRUE(task_runner::run(page->pickDirectoryTask()));
        EXPECT_THAT(toasts, testing::ElementsAre(Toast{text, AppToastKind::error}));
        EXPECT_EQ(page->downloadPath(), QStringLiteral("/old"));
        EXPECT_FALSE(page->savingPath());
    }
}

TEST_F(DesktopMePageTest, OpeningTheFolder) {
    QTemporaryDir root;
    auto page = loadedPage(root.path().toStdString(), "Desk");
    // The loaded path is handed to the opener as is.
    ASSERT_TRUE(task_runner::run(page->openFolderTask()));
    EXPECT_EQ(opener.folders, QStringList{root.path()});
    EXPECT_TRUE(toasts.empty());

    // The opener now reports failure, which the page turns into a toast.
    opener.succeed = false;
    ASSERT_TRUE(task_runner::run(page->openFolderTask()));
    EXPECT_THAT(toasts, testing::ElementsAre(
                            Toast{QStringLiteral("Failed to open folder"), AppToastKind::error}));

    // A folder that vanished is not handed to the system.
    opener.succeed = true;
    toasts.clear();
    const QString gone = root.path();
    // The folder is removed after loading, so the page still holds its path.
    root.remove();
    ASSERT_TRUE(task_runner::run(page->openFolderTask()));
    // Still two calls: the vanished folder never reached the opener, yet the same toast shows.
    EXPECT_EQ(opener.folders.size(), 2);
    EXPECT_THAT(toasts, testing::ElementsAre(
                            Toast{QStringLiteral("Failed to open folder"), AppToastKind::error}));
}

TEST_F(DesktopMePageTest, OpeningTheLinks) {
    auto page = loadedPage("/old", "Desk");
    ASSERT_TRUE(task_runner::run(page->openOfficialChannel(OfficialChannels::privacyPolicy())));
    ASSERT_EQ(opener.links.size(), 1);
    EXPECT_EQ(opener.links[0].path(), QStringLiteral("/privacy"));
    EXPECT_EQ(opener.links[0].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(toasts.empty());

    opener.succeed = false;
    // Fire-and-forget, unlike openOfficialChannel, hence the wait for its toast; its failure text
    // differs from the folder's.
    page->openDouyin();
    ASSERT_TRUE(task_runner::runUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(opener.links.back(), OfficialChannels::douyin());
    EXPECT_THAT(toasts,
                testing::ElementsAre(Toast{QStringLiteral("Failed to open, please try again later"),
                                           AppToastKind::error}));
}

TEST_F(DesktopMePageTest, TheAppearanceMenuChecksExactlyTheCurrentChoice) {
    auto page = makePage();
    AppearanceOptionsModel* options = page->appearanceOptions();
    // Fatal mode makes any breach of the model's consistency rules abort the test.
    QAbstractItemModelTester tester(options, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Rows whose checked role is true; exactly one row is expected at every step.
    auto checkedRows = [&] {
        std::vector<int> rows;
        for (int row = 0; row < options->rowCount(); ++row) {
            if (options->index(row).data(AppearanceOptionsModel::CheckedRole).toBool()) {
                rows.push_back(row);
            }
        }
        return rows;
    };
    ASSERT_EQ(options->rowCount(), 3);
    EXPECT_EQ(options->index(0).data(AppearanceOptionsModel::LabelRole),
              QStringLiteral("Follow system"));
    EXPECT_EQ(options->index(1).data(AppearanceOptionsModel::LabelRole), QStringLiteral("Light"));
    EXPECT_EQ(options->index(2).data(AppearanceOptionsModel::LabelRole), QStringLiteral("Dark"));
    // Follow system, row 0, is checked before any choice.
    EXPECT_EQ(checkedRows(), std::vector<int>{0});

    QSignalSpy stored(theme.get(), &ThemePreferenceModel::preferenceChanged);
    // Five choices, of which the repeated 2 changes nothing, so four stored changes; a fresh box
    // over the same folder then reads dark.
    for (int choice : {2, 2, 1, 0, 2}) {
        page->chooseAppearance(choice);
        EXPECT_EQ(checkedRows(), std::vector<int>{choice});
        EXPECT_EQ(options->currentLabel(),
                  options->index(choice).data(AppearanceOptionsModel::LabelRole).toString());
    }
    EXPECT_EQ(stored.count(), 4) << "choosing the current theme again changes nothing";
    EXPECT_EQ(ThemePreferenceModel(*StateBox::open(stateDir.path())).preference(),
              ThemePreference::dark);
    EXPECT_TRUE(toasts.empty());
}

TEST_F(DesktopMePageTest, AThemeThatCannotBeStoredIsReported) {
    // A corrupt state file that cannot be moved aside: the box opens read-only.
    QTemporaryDir dir;
    // Fixes the clock so the name the box would move the corrupt file to is known in advance.
    const QDateTime at(QDate(2026, 12, 15), QTime(4, 0));
    const QString path = QDir(dir.path()).filePath(StateBox::fileName());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{broken");
    }
    const QString aside =
        path + QStringLiteral(".unusable-") + at.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // A folder already at that name makes the move fail, so the box opens read-only.
    ASSERT_TRUE(QDir().mkpath(aside + QStringLiteral("/occupied")));
    FakeClock stamp(at);
    auto box = StateBox::open(dir.path(), stamp);
    ASSERT_FALSE(box->isWritable());

    // The page is given the read-only model rather than the fixture's theme.
    ThemePreferenceModel readOnly(*box);
    auto page = std::make_unique<DesktopMePageController>(services(), &readOnly);
    page->chooseAppearance(2);
    EXPECT_EQ(readOnly.preference(), ThemePreference::dark) << "still applied for this run";
    EXPECT_THAT(toasts,
                testing::ElementsAre(Toast{QStringLiteral("Failed to save"), AppToastKind::error}));
}

TEST_F(DesktopMePageTest, LeavingThePageWhileRequestsRunTouchesNothing) {
    // No reply comes for anything, so the first page's two reads are still pending when it is
    // destroyed.
    fake.setDefaultReply(replyTo(""), FakeCore::Mode::none);
    auto page = makePage();
    page->load();
    QTemporaryDir root;
    chooser.answer = root.path();
    task_runner::drainEvents();
    // The setting and device reads, kept to be answered late.
    std::vector<FFIRequest> pending = fake.requests();
    ASSERT_EQ(pending.size(), 2u);
    page.reset();

    // A page that went away during a rename and during a folder save.
    page = loadedPage("/old", "Desk");
    markRequests();
    page->startEditDeviceName();
    page->setNameFieldText(QStringLiteral("Renamed"));
    // Losing focus saves the new name and pickDirectory saves the chooser's folder, both
    // fire-and-forget; the wait makes sure the setting update is out before the page goes.
    page->nameFieldFocusLost();
    page->pickDirectory();
    ASSERT_TRUE(task_runner::runUntil(
        [&] { return requestsOf(FFIRequest::kUpdateAppSetting).size() == 1u; }));
    page.reset();
    for (const auto& request : requestsOf(FFIRequest::kUpdateDeviceInfo)) {
        pending.push_back(request);
    }
    for (const auto& request : requestsOf(FFIRequest::kUpdateAppSetting)) {
        pending.push_back(request);
    }
    // Six seconds passes the five-second device bound while no page is left.
    clock.advance(6s);
    task_runner::drainEvents();
    for (const auto& request : pending) {
        // Each late reply matches its request's kind and carries its id so the client can route
        // it.
        FFIResponse reply =
            request.request_case() == FFIRequest::kUpdateDeviceInfo   ? updateNameOk()
            : request.request_case() == FFIRequest::kUpdateAppSetting ? updatePathOk()
            : request.request_case() == FFIRequest::kGetAppSetting    ? settingReply("/late")
                                                                      : deviceReply("Late");
        reply.set_requestid(request.requestid());
        fake.postReply(reply);
    }
    task_runner::drainEvents();
    clock.advance(6s);
    task_runner::drainEvents();
    // Only toasts are checked: any toast a destroyed page produced would show here.
    EXPECT_TRUE(toasts.empty());
}

}  // namespace
