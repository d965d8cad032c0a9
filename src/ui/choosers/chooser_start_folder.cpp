/*
 * Keeps one chooser's start folder. folder() gives the last remembered folder while it is still a
 * directory, else the home folder. The remember calls and openIn only overwrite the last folder
 * with an absolute, cleaned path; empty or relative input leaves it as it was.
 */
#include "ui/choosers/chooser_start_folder.h"

#include <QDir>
#include <QFileInfo>

ChooserStartFolder::ChooserStartFolder(QString home) : home_(std::move(home)) {}

ChooserStartFolder& ChooserStartFolder::sendPage() {
    // Made on the first call and kept for the rest of the run.
    static ChooserStartFolder shared(QDir::homePath());
    return shared;
}

QString ChooserStartFolder::folder() const {
    if (!last_.isEmpty() && QFileInfo(last_).isDir()) {
        return last_;
    }
    return home_;
}

void ChooserStartFolder::rememberFiles(const QStringList& files) {
    if (!files.isEmpty()) {
        rememberFolderOf(files.first());
    }
}

void ChooserStartFolder::rememberFolder(const QString& folder) {
    if (!folder.isEmpty()) {
        rememberFolderOf(QDir::cleanPath(folder));
    }
}

void ChooserStartFolder::openIn(const QString& folder) {
    if (!folder.isEmpty() && QFileInfo(folder).isAbsolute()) {
        last_ = QDir::cleanPath(folder);
    }
}

void ChooserStartFolder::rememberFolderOf(const QString& path) {
    const QFileInfo chosen(path);
    if (chosen.isAbsolute()) {
        last_ = QDir::cleanPath(chosen.path());
    }
}
