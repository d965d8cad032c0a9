#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <functional>

// The telemetry tab of a route path: "detail", "send", "receive", "me", else "home".
QString tabFromPath(const QString& path);

// Reports which page the user looks at ("tab_view"): once for the first location and again
// whenever the shell's location text changes.
class ShellPageTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY locationChanged)
public:
    using TabViewReporter = std::function<void(const QString& tab)>;

    explicit ShellPageTracker(QObject* parent = nullptr);
    explicit ShellPageTracker(TabViewReporter reporter, QObject* parent = nullptr);

    // Where every tracker created by the views reports; telemetry installs its reporter here.
    static void setDefaultReporter(TabViewReporter reporter);

    QString location() const { return location_; }
    void setLocation(const QString& location);

signals:
    void locationChanged();

private:
    TabViewReporter reporter_;
    QString location_;
    bool reported_ = false;
};
