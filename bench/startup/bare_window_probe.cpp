// A bare Qt Quick window with one empty Rectangle: prints the time of its first frame.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "probe_report.h"

// Baseline for the start-up comparison: it prints the monotonic time of the first swapped frame
// and exits 0, or exits 1 when the QML gave no item.
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    QQuickWindow window;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { width: 900; height: 700 }", QUrl());
    auto* root = qobject_cast<QQuickItem*>(component.create());
    if (root == nullptr) {
        return 1;
    }
    root->setParentItem(window.contentItem());
    window.resize(900, 700);
    // Using `app` as context runs the report on the GUI thread.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &app, [] {
        probe_report::print(probe_report::monotonicNs(), QStringLiteral("bare window"));
        QCoreApplication::exit(0);
    });
    window.show();
    return QGuiApplication::exec();
}
