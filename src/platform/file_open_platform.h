#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// What the platform's file opener answered.
struct OpenFileResult {
    enum class Kind { done, noAppToOpen, fileNotFound, permissionDenied, error };
    Kind kind = Kind::error;
    QString message;
};

QString openFileResultKindName(OpenFileResult::Kind kind);

// Opens files with their default application and hands files to a share sheet.
class FileOpenPlatform {
public:
    virtual ~FileOpenPlatform() = default;
    // `mimeType` is a hint; "*/*" asks for any application.
    virtual QCoro::Task<OpenFileResult> open(QString path, QString mimeType) = 0;
    // True once the share sheet was shown; false when there is none or it failed.
    virtual QCoro::Task<bool> share(QString path, QString subject) = 0;
};

// The desktop's opener (QDesktopServices); the desktop has no share sheet.
std::unique_ptr<FileOpenPlatform> makeDesktopFileOpenPlatform();
