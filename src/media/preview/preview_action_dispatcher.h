#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <QCoro/QCoroTask>

#include <functional>

#include "media/preview/preview_data.h"
#include "platform/file_open_platform.h"

// Where the dispatcher tells the user how an open went.
class OpenFileFeedback {
public:
    virtual ~OpenFileFeedback() = default;
    virtual void showInfo(const QString& message) = 0;
    virtual void showError(const QString& message) = 0;
};

// Opens a transferred file with its default application, escalating to a generic
// opener and then the share sheet; tells the user the outcome and counts opens.
class PreviewActionDispatcher {
public:
    // (action "open_with" or "share", kind of the opened file)
    using ContentOpenReport = std::function<void(const QString& action, PreviewEntryKind kind)>;

    struct Environment {
        FileOpenPlatform* platform = nullptr;
        OpenFileFeedback* feedback = nullptr;
        ContentOpenReport reportContentOpen;
        // Text of a catalogue key ("openFile.openFailed").
        std::function<QString(QStringView key)> text;
    };

    explicit PreviewActionDispatcher(Environment environment);

    // Texts from the current catalogue table; opens told to `reportContentOpen`.
    static Environment defaultEnvironment(FileOpenPlatform* platform, OpenFileFeedback* feedback,
                                          ContentOpenReport reportContentOpen);

    // Toasts only while `context` (the calling view) is still alive.
    QCoro::Task<void> openFile(QString path, QPointer<QObject> context);
    QCoro::Task<void> openFileEntry(QPointer<QObject> context, PreviewEntry entry);

    static PreviewEntryKind kindFromPath(const QString& path);

private:
    static QCoro::Task<bool> openWithType(FileOpenPlatform* platform, QString path, QString type);

    Environment env_;
};
