#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QWindow>

#include "ui/choosers/chooser_start_folder.h"
#include "ui/choosers/path_chooser.h"

// PathChooser over the QtQuick.Dialogs FileDialog and FolderDialog, shown over `window` and
// opened where `start` says. A dialog that cannot be made or shown throws PathChooserError.
class QuickDialogPathChooser : public PathChooser {
public:
    QuickDialogPathChooser(QQmlEngine* engine, QWindow* window, ChooserStartFolder& start);

    QCoro::Task<QStringList> chooseFiles(QString title) override;
    QCoro::Task<QString> chooseFolder(QString title) override;
    void openNextIn(const QString& folder) override { start_.openIn(folder); }

private:
    QCoro::Task<QList<QUrl>> run(const QByteArray& dialogSource, QString title,
                                 const char* resultProperty);

    QPointer<QQmlEngine> engine_;
    QPointer<QWindow> window_;
    ChooserStartFolder& start_;
};
