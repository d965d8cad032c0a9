#pragma once

#include <QString>
#include <QStringList>

// Where the file and folder choosers open: the home folder at first, then the folder the last
// choice was made in, as long as it still exists.
class ChooserStartFolder {
public:
    explicit ChooserStartFolder(QString home);

    // The one every chooser of the process shares, starting at the user's home folder.
    static ChooserStartFolder& process();

    QString folder() const;
    // Chosen files: their folder is the last one used.
    void rememberFiles(const QStringList& files);
    // A chosen folder: the folder it was chosen in (its parent) is the last one used.
    void rememberFolder(const QString& folder);

private:
    // Only absolute paths count: a relative one says nothing about where the person was.
    void rememberFolderOf(const QString& path);

    QString home_;
    QString last_;
};
