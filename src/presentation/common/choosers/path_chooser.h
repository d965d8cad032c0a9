#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

// The system's file and folder choosers. Pages take one of these so tests can answer in their
// place. An empty answer means the person cancelled.
class PathChooser {
public:
    virtual ~PathChooser() = default;
    // Several files of any type, as local paths; `title` heads the chooser.
    virtual QCoro::Task<QStringList> chooseFiles(QString title) = 0;
    // One folder, with no start folder, as a local path; `title` heads the chooser.
    virtual QCoro::Task<QString> chooseFolder(QString title) = 0;
};
