#pragma once

#include <QString>
#include <QStringList>

// Where a chooser opens: the home folder at first, then the folder the last choice was made in
// (or the one it was told to open in), as long as it still exists. Each chooser has its own.
class ChooserStartFolder {
public:
    explicit ChooserStartFolder(QString home);

    // The send page's, kept for the whole run, starting at the user's home folder.
    static ChooserStartFolder& sendPage();

    QString folder() const;
    // Chosen files: their folder is the last one used.
    void rememberFiles(const QStringList& files);
    // A chosen folder: the folder it was chosen in (its parent) is the last one used.
    void rememberFolder(const QString& folder);
    // The next opening is in `folder` itself (an absolute path).
    void openIn(const QString& folder);

private:
    // Only absolute paths count: a relative one says nothing about where the person was.
    void rememberFolderOf(const QString& path);

    QString home_;
    QString last_;
};
