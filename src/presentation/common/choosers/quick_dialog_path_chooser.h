#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QWindow>

#include "presentation/common/choosers/path_chooser.h"

// PathChooser over the QtQuick.Dialogs FileDialog and FolderDialog, shown over `window`.
// Throws nothing: a dialog that cannot be made answers as a cancel and is logged.
class QuickDialogPathChooser : public PathChooser {
public:
    QuickDialogPathChooser(QQmlEngine* engine, QWindow* window);

    QCoro::Task<QStringList> chooseFiles(QString title) override;
    QCoro::Task<QString> chooseFolder(QString title) override;

private:
    QCoro::Task<QList<QUrl>> run(const QByteArray& dialogSource, QString title,
                                 const char* resultProperty);

    QPointer<QQmlEngine> engine_;
    QPointer<QWindow> window_;
};
