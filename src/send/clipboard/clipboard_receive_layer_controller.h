#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace core2app {
class Event_FAF_ClipboardTextReceived;
}  // namespace core2app

class CoreEvents;
class RumEventSink;

// The state of the application-wide received-clipboard-text layer: the text another device
// sent, on screen until the user closes or copies it. A newer text replaces the one shown.
//
// The application makes one and hands it to the layer through the root view.
class ClipboardReceiveLayerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    // A text is on screen.
    Q_PROPERTY(bool shown READ isShown NOTIFY payloadChanged)
    Q_PROPERTY(QString senderName READ senderName NOTIFY payloadChanged)
    Q_PROPERTY(QString senderDeviceId READ senderDeviceId NOTIFY payloadChanged)
    Q_PROPERTY(QString text READ text NOTIFY payloadChanged)
    // The payload's timestamp: a new value means a new dialog (rebuild it, reset its scroll).
    Q_PROPERTY(double timestampMs READ timestampMs NOTIFY payloadChanged)
public:
    // Puts plain text on the system clipboard.
    using ClipboardWriter = std::function<void(const QString& text)>;
    // Shows the "Copied to clipboard" toast.
    using ToastShower = std::function<void(const QString& message)>;

    // `clipboard` and `toast` are required (else std::invalid_argument).
    ClipboardReceiveLayerController(CoreEvents& events, RumEventSink& telemetry,
                                    ClipboardWriter clipboard, ToastShower toast,
                                    QObject* parent = nullptr);
    ~ClipboardReceiveLayerController() override;

    // Puts `text` on the system clipboard.
    static void writeSystemClipboard(const QString& text);

    bool isShown() const { return payload_.has_value(); }
    QString senderName() const;
    QString senderDeviceId() const;
    QString text() const;
    double timestampMs() const;

    // Close, the cross, Escape, a tap on the barrier, a back request.
    Q_INVOKABLE void dismiss();
    // Copies the text, closes the dialog and shows the toast.
    Q_INVOKABLE void copyAndDismiss();

    // Takes one received text (the subscription calls it).
    void onEvent(const core2app::Event_FAF_ClipboardTextReceived& payload);

signals:
    void payloadChanged();

private:
    void dismissInternal(bool copied);

    RumEventSink& telemetry_;
    ClipboardWriter clipboard_;
    ToastShower toast_;
    // The received text and where it came from.
    struct Payload {
        QString senderName;
        QString senderDeviceId;
        QString text;
        double timestampMs = 0;
    };
    std::optional<Payload> payload_;
    QMetaObject::Connection subscription_;
};
