#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class WindowControl;

// The window's style at start.
struct DesktopWindowOptions {
    QSize size{900, 700};
    QSize minimumSize{900, 700};
    bool centre = true;
    QColor backgroundColour{0, 0, 0, 0};
    QString title = QStringLiteral("Plimo");
};

// Window set-up at start and the frame's shared sizes: the window band, where pages and prompts
// start, and the sidebar width that the frame writes and the toasts follow (180 at every start).
class DesktopWindowStyleCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(
        qreal sidebarWidth READ sidebarWidth WRITE setSidebarWidth NOTIFY sidebarWidthChanged)
    Q_PROPERTY(qreal bandHeight READ bandHeight CONSTANT)
    Q_PROPERTY(qreal contentTop READ contentTop CONSTANT)
    Q_PROPERTY(qreal promptTop READ promptTop CONSTANT)
    Q_PROPERTY(qreal minSidebarWidth READ minSidebarWidth CONSTANT)
    Q_PROPERTY(qreal maxSidebarWidth READ maxSidebarWidth CONSTANT)
    Q_PROPERTY(qreal contentMaxWidth READ contentMaxWidth CONSTANT)
public:
    using TitleProvider = std::function<QString()>;

    explicit DesktopWindowStyleCoordinator(QObject* parent = nullptr);
    ~DesktopWindowStyleCoordinator() override;

    // The application's coordinator (see ProcessService).
    static DesktopWindowStyleCoordinator& instance();

    static DesktopWindowOptions windowOptions() { return {}; }

    // Completes once window control is initialised; styling and showing run on afterwards
    // without being waited for, ending with the provider's title when it is not empty.
    QCoro::Task<void> configureDesktopWindow(std::shared_ptr<WindowControl> control,
                                             TitleProvider titleProvider);
    QCoro::Task<void> setTitle(const QString& title);

    // The background styling sequence started by configureDesktopWindow has ended.
    bool isWindowReady() const { return windowReady_; }

    qreal sidebarWidth() const { return sidebarWidth_; }
    // Clamped to the sidebar's range; notifies only when the width changes.
    void setSidebarWidth(qreal width);
    // One drag update of the sidebar's resize handle.
    Q_INVOKABLE void dragSidebar(qreal dx);

    static constexpr qreal kInitialSidebarWidth = 180;
    static qreal bandHeight() { return 42; }
    static qreal contentTop() { return 42; }
    static qreal promptTop() { return 48; }
    static qreal minSidebarWidth() { return 160; }
    static qreal maxSidebarWidth() { return 320; }
    static qreal contentMaxWidth() { return 860; }

signals:
    void sidebarWidthChanged();
    void windowReadyChanged();

private:
    QCoro::Task<void> styleAndShow(std::shared_ptr<WindowControl> control,
                                   TitleProvider titleProvider);

    std::shared_ptr<WindowControl> control_;
    bool closing_ = false;  // set as it goes: a set-up still waiting ends
    qreal sidebarWidth_ = kInitialSidebarWidth;
    bool windowReady_ = false;
};
