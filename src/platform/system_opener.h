#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

// Hands a folder or a web link to the system. Pages take one of these so tests can answer in
// its place.
class SystemOpener {
public:
    virtual ~SystemOpener() = default;
    // Shows the folder in the file manager; false when that could not be started.
    virtual QCoro::Task<bool> openFolder(QString path) = 0;
    // Opens the link in the browser; false when the system did not take it.
    virtual QCoro::Task<bool> openLink(QUrl link) = 0;
};

// The desktop's opener: QDesktopServices on Linux; /usr/bin/open with an argument list on
// macOS. Never through a shell.
std::unique_ptr<SystemOpener> makeDesktopSystemOpener();
