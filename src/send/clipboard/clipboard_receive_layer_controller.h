#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace core2app {
class Event_FAF_ClipboardTextReceived;
}  // namespace core2app

class CoreEvents;
class RumEventSink;
class ToastSink;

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
    // Where a copied text goes: the system clipboard, a fake in tests.
    class Clipboard {
    public:
        virtual ~Clipboard() = default;
        // Puts plain text on the clipboard.
        virtual void setText(const QString& text) = 0;
    };

    // The "Copied to clipboard" toast goes to `toasts`; `clipboard`, `toasts` and `telemetry`
    // outlive the layer.
    ClipboardReceiveLayerController(CoreEvents& events, RumEventSink& telemetry,
                                    Clipboard& clipboard, ToastSink& toasts,
                                    QObject* parent = nullptr);
    ~ClipboardReceiveLayerController() override;

    // The system clipboard; it holds nothing of its own.
    static Clipboard& systemClipboard();

    bool isShown() const { return payload_.has_value(); }
    QString senderName() const;
    QString senderDeviceId() const;
    QString text() const;
    double timestampMs() const;

    // Close, the cross, Escape, a tap on the barrier, a back request.
    Q_INVOKABLE void dismiss();
    // Copies the text, closes the dialog and shows the toast.
    Q_INVOKABLE void copyAndDismiss();

    // Takes one core event (the subscription calls it).
    void onEvent(const core2app::Event_FAF_ClipboardTextReceived& payload);

signals:
    void payloadChanged();

private:
    void dismissInternal(bool copied);

    RumEventSink& telemetry_;
    Clipboard& clipboard_;
    ToastSink& toasts_;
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
