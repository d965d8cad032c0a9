#pragma once

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>

// Opens while `wanted`, but only from the polish of the next frame on: a view made behind it is
// made when a frame is about to show it, so a state that is over before the next frame (page one
// arriving right after the page opened) makes nothing. It closes at once. Outside a window it
// opens once the item is in one and that window draws.
class FrameGate : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool wanted READ wanted WRITE setWanted NOTIFY wantedChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
public:
    explicit FrameGate(QQuickItem* parent = nullptr);

    bool wanted() const { return wanted_; }
    void setWanted(bool wanted);
    bool isOpen() const { return open_; }

signals:
    void wantedChanged();
    void openChanged();

protected:
    void updatePolish() override;

private:
    void setOpen(bool open);

    bool wanted_ = false;
    bool open_ = false;
};
