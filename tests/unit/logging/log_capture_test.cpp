// The tests' log capture: what it collects, and that the handlers around it keep
// getting every message.
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <memory>

#include "common/logger/message_handler.h"
#include "support/log_capture.h"

namespace {

Q_LOGGING_CATEGORY(lcAlpha, "plimo.test.alpha")
Q_LOGGING_CATEGORY(lcBeta, "plimo.test.beta")

// What reached the handler under the captures (the console in a real run).
QStringList& downstream() {
    static QStringList lines;
    return lines;
}

void recordDownstream(QtMsgType, const QMessageLogContext& context, const QString& message) {
    downstream().append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
}

class LogCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        downstream().clear();
        // The application's handler goes in below everything else, as the first capture does.
        installMessageHandler();
        previous_ = qInstallMessageHandler(&recordDownstream);
    }
    void TearDown() override { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_ = nullptr;
};

TEST_F(LogCaptureTest, CollectsWhatItIsGivenAndPassesEveryMessageOn) {
    {
        LogCapture all;
        LogCapture beta(QStringLiteral("plimo.test.beta"));
        qCWarning(lcAlpha) << "one";
        qCInfo(lcBeta) << "two";
        EXPECT_EQ(all.lines(), QStringList({QStringLiteral("plimo.test.alpha: one"),
                                            QStringLiteral("plimo.test.beta: two")}));
        EXPECT_EQ(beta.lines(), QStringList({QStringLiteral("plimo.test.beta: two")}));
        EXPECT_TRUE(all.contains(QStringLiteral("alpha: on")));
        EXPECT_FALSE(beta.contains(QStringLiteral("one")));
    }
    qCWarning(lcAlpha) << "three";
    EXPECT_EQ(downstream(), QStringList({QStringLiteral("plimo.test.alpha: one"),
                                         QStringLiteral("plimo.test.beta: two"),
                                         QStringLiteral("plimo.test.alpha: three")}));
}

TEST_F(LogCaptureTest, CapturesEndingInAnyOrderLeaveTheOthersWorking) {
    auto first = std::make_unique<LogCapture>();
    LogCapture second;
    qCWarning(lcAlpha) << "both";
    first.reset();
    qCWarning(lcAlpha) << "second only";
    EXPECT_EQ(second.lines(), QStringList({QStringLiteral("plimo.test.alpha: both"),
                                           QStringLiteral("plimo.test.alpha: second only")}));
    EXPECT_EQ(downstream().size(), 2);
}

// A handler installed while a capture lives (the application's own, say) passes
// messages on to the capture's: the chain stays whole when the capture ends, and
// unwinds to the handler from before the capture once that handler leaves too.
QtMessageHandler underOuter = nullptr;
QStringList outerLines;

void outerHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    outerLines.append(message);
    underOuter(type, context, message);
}

TEST_F(LogCaptureTest, AHandlerInstalledAfterItKeepsItsChainWhenTheCaptureEnds) {
    outerLines.clear();
    {
        LogCapture capture;
        underOuter = qInstallMessageHandler(&outerHandler);
        qCWarning(lcAlpha) << "during";
        EXPECT_EQ(capture.lines(), QStringList({QStringLiteral("plimo.test.alpha: during")}));
    }
    qCWarning(lcAlpha) << "after";
    {
        LogCapture again;
        qCWarning(lcAlpha) << "again";
        EXPECT_EQ(again.lines(), QStringList({QStringLiteral("plimo.test.alpha: again")}));
        qInstallMessageHandler(underOuter);  // the later handler leaves
    }
    qCWarning(lcAlpha) << "last";
    EXPECT_EQ(outerLines, QStringList({QStringLiteral("during"), QStringLiteral("after"),
                                       QStringLiteral("again")}));
    EXPECT_EQ(downstream(), QStringList({QStringLiteral("plimo.test.alpha: during"),
                                         QStringLiteral("plimo.test.alpha: after"),
                                         QStringLiteral("plimo.test.alpha: again"),
                                         QStringLiteral("plimo.test.alpha: last")}));
    // The capture's handler is out of the chain: installing one now gives back the first.
    EXPECT_EQ(qInstallMessageHandler(&recordDownstream), &recordDownstream);
}

}  // namespace
