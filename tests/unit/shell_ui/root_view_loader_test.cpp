// The root view's loader: a view is created the same with or without a load begun earlier, and a
// broken view fails the same way; a load begun earlier tells its end once, whether it ended
// before the view was asked for or while that waited for it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "bootstrap/root_view_loader.h"

using namespace Qt::StringLiterals;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

enum class Preload { none, running, finished };

struct Case {
    const char* name;
    const char* file;
    Preload preload;
    bool builds;
};

class RootViewLoaderTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A view with a type of its own, so its load has more than one file to go through.
        writeFile(dir.filePath(u"Badge.qml"_s), "import QtQuick\nRectangle { width: 4 }\n");
        writeFile(dir.filePath(u"View.qml"_s),
                  "import QtQuick\nItem {\n  required property string label\n"
                  "  objectName: 'view-' + label\n  Badge { objectName: 'badge' }\n}\n");
        writeFile(dir.filePath(u"Broken.qml"_s),
                  "import QtQuick\nItem {\n  noSuchProperty: 1\n}\n");
    }

    QTemporaryDir dir;
};

TEST_P(RootViewLoaderTest, CreatesOrFailsAlike) {
    const Case& c = GetParam();
    QQmlEngine engine;
    RootViewLoader loader(engine, QUrl::fromLocalFile(dir.filePath(QString::fromLatin1(c.file))));
    int loadEnds = 0;
    if (c.preload != Preload::none) {
        loader.preload([&loadEnds] { ++loadEnds; });
    }
    if (c.preload == Preload::finished) {
        QElapsedTimer waited;
        waited.start();
        while (!loader.preloadDone() && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(loader.preloadDone());
        EXPECT_EQ(loadEnds, 1);
    }

    auto created = loader.create({{u"label"_s, u"home"_s}});
    EXPECT_EQ(loadEnds, c.preload == Preload::none ? 0 : 1);
    if (!c.builds) {
        if (created) {
            delete *created;
            FAIL() << "a broken view was created";
        }
        EXPECT_TRUE(created.error().contains(u"noSuchProperty"_s)) << created.error().toStdString();
        return;
    }
    ASSERT_TRUE(created) << created.error().toStdString();
    std::unique_ptr<QObject> view(*created);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), u"view-home"_s);
    EXPECT_NE(view->findChild<QObject*>(u"badge"_s), nullptr);
    // A preload after the view exists starts nothing more.
    loader.preload();
    EXPECT_FALSE(loader.preloadDone());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RootViewLoaderTest,
    ::testing::Values(Case{"withoutPreload", "View.qml", Preload::none, true},
                      Case{"preloadStillRunning", "View.qml", Preload::running, true},
                      Case{"preloadFinished", "View.qml", Preload::finished, true},
                      Case{"brokenWithoutPreload", "Broken.qml", Preload::none, false},
                      Case{"brokenAfterPreload", "Broken.qml", Preload::finished, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
