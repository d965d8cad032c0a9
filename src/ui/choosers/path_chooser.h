#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <stdexcept>

// A chooser that could not be shown; the person saw nothing and chose nothing.
class PathChooserError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's file and folder choosers. Pages take one of these so tests can answer in their
// place. An empty answer means the person cancelled; a chooser that cannot be shown throws
// PathChooserError.
class PathChooser {
public:
    virtual ~PathChooser() = default;
    // Several files of any type, as local paths; `title` heads the chooser.
    virtual QCoro::Task<QStringList> chooseFiles(QString title) = 0;
    // One folder as a local path; `title` heads the chooser.
    virtual QCoro::Task<QString> chooseFolder(QString title) = 0;
    // The next chooser opens in `folder` while it exists, else where it would have.
    virtual void openNextIn(const QString& folder) { Q_UNUSED(folder); }
};
