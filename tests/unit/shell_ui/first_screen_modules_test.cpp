// What the first screen loads: the modules that only hidden parts, later pages or effects need
// are not loaded for its first frame. A module's types are registered once something imports it.
#include <QtQml/qqml.h>
#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bootstrap/app_services.h"
#include "bootstrap/startup_warmup.h"
#include "send/transfer/transfer_selection_controller.h"
#include "send/transfer/transfer_selection_items_model.h"
#include "shell/pages/router.h"
#include "shell/qml_modules.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "support/log_capture.h"
#include "support/log_free_parts.h"
#include "support/offline_send_context.h"
#include "support/quick_item_find.h"
#include "ui/dialog/danger_confirm_request.h"

using namespace Qt::StringLiterals;

namespace {

// A module with a type its plugin registers.
struct Module {
    const char* uri;
    int majorVersion;
    const char* type;
};

// The controls (through their templates), the shapes and the effects.
constexpr Module kNotForTheFirstFrame[] = {
    {"QtQuick.Templates", 6, "Button"},
    {"QtQuick.Shapes", 6, "Shape"},
    {"Qt5Compat.GraphicalEffects.private", 1, "SourceProxy"},
};

// The modules of `kNotForTheFirstFrame` whose types are registered by now.
std::vector<std::string> registeredModules() {
    std::vector<std::string> loaded;
    for (const Module& module : kNotForTheFirstFrame) {
        if (qmlTypeId(module.uri, module.majorVersion, 0, module.type) != -1) {
            loaded.emplace_back(module.uri);
        }
    }
    return loaded;
}

// Set in the process of its own that the test runs in when its own had the modules already.
constexpr auto kOwnProcess = "PLIMO_FIRST_SCREEN_OWN_PROCESS";

// Runs the current test again in a process of its own, where it finds nothing loaded.
void expectPassesInOwnProcess() {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty(kOwnProcess));
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess own;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kOwnProcess), u"1"_s);
    own.setProcessEnvironment(environment);
    own.setProcessChannelMode(QProcess::MergedChannels);
    own.start(QCoreApplication::applicationFilePath(),
              {u"--gtest_filter="_s + QString::fromLatin1(test->test_suite_name()) + u'.' +
               QString::fromLatin1(test->name())});
    ASSERT_TRUE(own.waitForFinished(120000));
    const QByteArray output = own.readAll();
    EXPECT_EQ(own.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(own.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Makes the root view as the application mounts it, with the send page and no other service,
// shows it, and calls `atFirstFrame` with the view as its first frame is synchronised, before what
// comes after; then `afterwards` with the view once that frame is out.
void drawFirstScreen(const std::function<void(QQuickItem*)>& atFirstFrame,
                     const std::function<void(QQuickItem*)>& afterwards = {},
                     QQmlAbstractUrlInterceptor* watcher = nullptr) {
    AppServices app{logFreeParts()};
    OfflineSendPageContext sendPage(app.toasts(), app.telemetry());
    QQmlEngine engine;
    if (watcher != nullptr) {
        engine.addUrlInterceptor(watcher);
    }
    registerPlimoQmlModules(engine, app.locale());
    QQuickWindow window;
    window.resize(900, 700);
    app.router().go(u"/home"_s);

    // The root view as the application mounts it, with the send page and no other service.
    QQmlComponent component(&engine, orvelAppUrl());
    QVariantMap properties{{u"router"_s, QVariant::fromValue<QObject*>(&app.router())},
                           {u"windowStyle"_s, QVariant::fromValue<QObject*>(&app.windowStyle())},
                           {u"sendPage"_s, QVariant::fromValue<QObject*>(&sendPage)}};
    for (const char* name : {"themePreference", "mePage", "clipboardLayer", "detailPage",
                             "recordPages", "prompts", "activity"}) {
        properties.insert(QString::fromLatin1(name), QVariant::fromValue<QObject*>(nullptr));
    }
    std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
    auto* view = qobject_cast<QQuickItem*>(root.get());
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    view->setParentItem(window.contentItem());
    view->setSize(window.size());

    bool looked = false;
    QObject::connect(
        &window, &QQuickWindow::beforeSynchronizing, &window,
        [&] {
            if (looked) {
                return;
            }
            looked = true;
            atFirstFrame(view);
        },
        Qt::DirectConnection);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked; }, 30000));
    EXPECT_NE(findQuickItem(view, u"page-home"_s), nullptr);
    EXPECT_NE(findQuickItem(view, u"sidebar"_s), nullptr);
    if (afterwards) {
        afterwards(view);
    }
    root.reset();
}

TEST(FirstScreenTest, ItsFirstFrameLoadsNoControlsShapesOrEffects) {
    // A module, once registered, stays so for the process: when an earlier test of this process
    // loaded one, the first screen is looked at in a process of its own, with nothing loaded.
    if (!registeredModules().empty()) {
        ASSERT_TRUE(qEnvironmentVariableIsEmpty(kOwnProcess))
            << "registered before the first screen was made: " << registeredModules().front();
        expectPassesInOwnProcess();
        return;
    }
    std::vector<std::string> loaded{"(no first frame)"};
    drawFirstScreen([&loaded](QQuickItem*) { loaded = registeredModules(); });
    EXPECT_EQ(loaded, std::vector<std::string>{});
}

// Every QML file the engine is asked for, from any thread.
class QmlFilesAsked : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override {
        if (type == QmlFile) {
            const QMutexLocker lock(&mutex_);
            asked_.insert(url.toString().toStdString());
        }
        return url;
    }

    bool contains(const std::string& url) const {
        const QMutexLocker lock(&mutex_);
        return asked_.count(url) != 0;
    }

private:
    mutable QMutex mutex_;
    std::set<std::string> asked_;
};

// The files of parts the first screen does not show are not asked for before its first frame.
TEST(FirstScreenTest, ItsFirstFrameLoadsNoFileOfWhatItDoesNotShow) {
    const std::string hidden[] = {"qrc:/qt/qml/Plimo/Send/ClipboardTextEntry.qml",
                                  "qrc:/qt/qml/Plimo/Shell/PlaceholderPage.qml",
                                  "qrc:/qt/qml/Plimo/Ui/DesktopAdaptiveContentWidth.qml",
                                  "qrc:/qt/qml/Plimo/Ui/DesktopTransferMediaGrid.qml",
                                  "qrc:/qt/qml/Plimo/Ui/DesktopTransferFileList.qml",
                                  "qrc:/qt/qml/Plimo/Send/SendButton.qml",
                                  "qrc:/qt/qml/Plimo/Send/BusyLineRow.qml",
                                  "qrc:/qt/qml/Plimo/Ui/BusyRing.qml",
                                  "qrc:/qt/qml/Plimo/Ui/DelayedBusyBuilder.qml"};
    const std::string loadedLater[] = {"qrc:/qt/qml/Plimo/Ui/DesktopTransferMediaGrid.qml",
                                       "qrc:/qt/qml/Plimo/Ui/DesktopTransferFileList.qml",
                                       "qrc:/qt/qml/Plimo/Send/SendButton.qml",
                                       "qrc:/qt/qml/Plimo/Send/BusyLineRow.qml"};
    std::vector<std::string> notLoadedLater;
    QmlFilesAsked asked;
    std::vector<std::string> loaded{"(no first frame)"};
    bool sawTheSendPage = false;
    drawFirstScreen(
        [&](QQuickItem*) {
            loaded.clear();
            for (const std::string& file : hidden) {
                if (asked.contains(file)) {
                    loaded.push_back(file);
                }
            }
            // The watcher sees the files the first screen does load.
            sawTheSendPage = asked.contains("qrc:/qt/qml/Plimo/Send/TransferUploadPanel.qml");
        },
        [&](QQuickItem*) {
            // Once the frame is out, the selection's parts load in the background, before
            // anything is chosen.
            (void)QTest::qWaitFor(
                [&] {
                    return std::all_of(
                        std::begin(loadedLater), std::end(loadedLater),
                        [&](const std::string& file) { return asked.contains(file); });
                },
                30000);
            for (const std::string& file : loadedLater) {
                if (!asked.contains(file)) {
                    notLoadedLater.push_back(file);
                }
            }
        },
        &asked);
    EXPECT_EQ(loaded, std::vector<std::string>{});
    EXPECT_TRUE(sawTheSendPage);
    EXPECT_EQ(notLoadedLater, std::vector<std::string>{});
}

// Files chosen right after the first frame show at once: the grid and the list are there as soon
// as the selection has rows, without waiting for a load; then with a row or tile for each file.
TEST(FirstScreenTest, ItsFirstSelectionShowsAtOnce) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString files[] = {u"notes.txt"_s, u"photo.jpg"_s};
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    const QString parts[] = {u"mediaGrid"_s, u"fileList"_s};
    std::vector<std::string> shownWithTheRows{"(no rows)"};
    bool looked = false;
    std::vector<std::string> rows;
    drawFirstScreen(
        [](QQuickItem*) {},
        [&](QQuickItem* view) {
            auto* selection = findQuickItem(view, u"page-home"_s)
                                  ->property("selection")
                                  .value<TransferSelectionController*>();
            ASSERT_NE(selection, nullptr);
            // Looked at as both of the selection's lists first have rows, before any frame.
            const auto look = [&] {
                if (selection->listItems()->count() == 0 || selection->mediaItems()->count() == 0 ||
                    looked) {
                    return;
                }
                looked = true;
                shownWithTheRows.clear();
                for (const QString& part : parts) {
                    if (findQuickItem(view, part) != nullptr) {
                        shownWithTheRows.push_back(part.toStdString());
                    }
                }
            };
            for (auto* model : {selection->listItems(), selection->mediaItems()}) {
                QObject::connect(model, &TransferSelectionItemsModel::countChanged, view, look);
            }
            selection->add({dir.filePath(files[0]), dir.filePath(files[1])}, u"文件"_s);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return findQuickItem(view, u"fileRow-0"_s) != nullptr &&
                           findQuickItem(view, u"transfer-media-grid-cell-desktop-0"_s) != nullptr;
                },
                30000));
            for (const QString& name :
                 {u"fileRow-0"_s, u"fileRow-1"_s, u"transfer-media-grid-cell-desktop-0"_s,
                  u"transfer-media-grid-cell-desktop-1"_s}) {
                if (findQuickItem(view, name) != nullptr) {
                    rows.push_back(name.toStdString());
                }
            }
        });
    EXPECT_EQ(shownWithTheRows, (std::vector<std::string>{"mediaGrid", "fileList"}));
    EXPECT_EQ(rows, (std::vector<std::string>{"fileRow-0", "transfer-media-grid-cell-desktop-0"}));
}

// The fonts the start-up loads ahead on the UI thread are the ones the first screen's texts ask
// for: building and drawing it loads no other font there. A thread keeps its fonts for its
// life, so the test runs in a process of its own.
TEST(FirstScreenTest, ItsTextsFindTheirFontsLoadedAhead) {
    if (qEnvironmentVariableIsEmpty(kOwnProcess)) {
        expectPassesInOwnProcess();
        return;
    }
    EXPECT_EQ(loadFirstScreenFonts(), 5);
    const LogCapture matches(u"qt.text.font.match"_s);
    int loadedWhileShown = -1;
    drawFirstScreen([&](QQuickItem*) {
        loadedWhileShown = int(matches.lines().filter(u"QFontDatabasePrivate::match"_s).size());
    });
    EXPECT_EQ(loadedWhileShown, 0) << matches.lines().join(u'\n').toStdString();
}

// The prompts and the received text show nothing on the first screen and nothing asks for them
// before it: their layers are made once its frame is out, and then they are there; the danger
// confirmations are there from the start.
TEST(FirstScreenTest, ItsLayersOverThePagesAreMadeOnceItsFrameIsOut) {
    const QString layers[] = {u"incomingPrompts"_s, u"clipboardReceiveLayer"_s};
    const auto presentOnes = [&layers](QQuickItem* view) {
        std::vector<std::string> present;
        for (const QString& layer : layers) {
            if (findQuickItem(view, layer) != nullptr) {
                present.push_back(layer.toStdString());
            }
        }
        return present;
    };
    std::vector<std::string> atFirstFrame{"(no first frame)"};
    bool confirmsAtFirstFrame = false;
    std::vector<std::string> afterwards;
    drawFirstScreen(
        [&](QQuickItem* view) {
            atFirstFrame = presentOnes(view);
            confirmsAtFirstFrame = DialogHost::instance().presenterAttached();
        },
        [&](QQuickItem* view) {
            // The result is what is compared below.
            (void)QTest::qWaitFor([&] { return presentOnes(view).size() == 2; }, 30000);
            afterwards = presentOnes(view);
        });
    EXPECT_EQ(atFirstFrame, std::vector<std::string>{});
    EXPECT_EQ(afterwards, (std::vector<std::string>{"incomingPrompts", "clipboardReceiveLayer"}));
    EXPECT_TRUE(confirmsAtFirstFrame);
}

}  // namespace
