/*
 * Supplies the desktop's file opener: it names each result kind, and gives a FileOpenPlatform that
 * opens a local path through QDesktopServices and never shows a share sheet.
 */
#include "platform/file_open_platform.h"

#include <QDesktopServices>
#include <QUrl>

QString openFileResultKindName(OpenFileResult::Kind kind) {
    switch (kind) {
        case OpenFileResult::Kind::done:
            return QStringLiteral("done");
        case OpenFileResult::Kind::noAppToOpen:
            return QStringLiteral("noAppToOpen");
        case OpenFileResult::Kind::fileNotFound:
            return QStringLiteral("fileNotFound");
        case OpenFileResult::Kind::permissionDenied:
            return QStringLiteral("permissionDenied");
        case OpenFileResult::Kind::error:
            return QStringLiteral("error");
    }
    // Reached only for a value outside the listed kinds, which is then named like error.
    return QStringLiteral("error");
}

namespace {

class DesktopFileOpenPlatform : public FileOpenPlatform {
public:
    QCoro::Task<OpenFileResult> open(QString path, QString mimeType) override {
        Q_UNUSED(mimeType);
        // The desktop picks the application by the file's own type.
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
            co_return OpenFileResult{OpenFileResult::Kind::done, QString()};
        }
        // openUrl answers only true or false, so every failure, a missing file included, reports
        // noAppToOpen.
        co_return OpenFileResult{OpenFileResult::Kind::noAppToOpen,
                                 QStringLiteral("no application could open the file")};
    }

    QCoro::Task<bool> share(QString, QString) override { co_return false; }
};

}  // namespace

std::unique_ptr<FileOpenPlatform> makeDesktopFileOpenPlatform() {
    return std::make_unique<DesktopFileOpenPlatform>();
}
