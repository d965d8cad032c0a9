/*
 * Shows clipboard text received from another device in a layer. Each clipboardTextReceived event
 * replaces the single held payload and notifies, and the layer ends through dismiss, or through
 * copyAndDismiss, which first writes the text to the injected clipboard. Each step sends a
 * telemetry log that carries the text's length, not the text, and a toast confirms a copy.
 * SystemClipboard is the default backing and writes to the application's clipboard.
 */
#include "send/clipboard/clipboard_receive_layer_controller.h"

#include "ui/toast/toast_sink.h"

#include <QClipboard>
#include <QGuiApplication>

#include "bridge/core_events.h"
#include "common/text/shown_name.h"
#include "core2app/event.pb.h"
#include "i18n/locale_settings.h"
#include "monitoring/rum_event_sink.h"
#include "monitoring/rum_monitor.h"

namespace {

class SystemClipboard final : public ClipboardReceiveLayerController::Clipboard {
public:
    void setText(const QString& text) override {
        // Nothing is written when no clipboard object is returned.
        if (auto* clipboard = QGuiApplication::clipboard()) {
            clipboard->setText(text, QClipboard::Clipboard);
        }
    }
};

}  // namespace

ClipboardReceiveLayerController::Clipboard& ClipboardReceiveLayerController::systemClipboard() {
    // One shared instance for the program, made on first use.
    static SystemClipboard clipboard;
    return clipboard;
}

ClipboardReceiveLayerController::ClipboardReceiveLayerController(CoreEvents& events,
                                                                 RumEventSink& telemetry,
                                                                 Clipboard& clipboard,
                                                                 ToastSink& toasts, QObject* parent)
    : QObject(parent), telemetry_(telemetry), clipboard_(clipboard), toasts_(toasts) {
    // The connection is kept so that the destructor can cut it explicitly.
    subscription_ = connect(&events, &CoreEvents::clipboardTextReceived, this,
                            &ClipboardReceiveLayerController::onEvent);
}

ClipboardReceiveLayerController::~ClipboardReceiveLayerController() {
    QObject::disconnect(subscription_);
}

QString ClipboardReceiveLayerController::senderName() const {
    // The getters return empty values while no payload is held, so bindings work before the first
    // event.
    return payload_ ? payload_->senderName : QString();
}

QString ClipboardReceiveLayerController::senderDeviceId() const {
    return payload_ ? payload_->senderDeviceId : QString();
}

QString ClipboardReceiveLayerController::text() const {
    return payload_ ? payload_->text : QString();
}

double ClipboardReceiveLayerController::timestampMs() const {
    return payload_ ? payload_->timestampMs : 0.0;
}

void ClipboardReceiveLayerController::onEvent(
    const core2app::Event_FAF_ClipboardTextReceived& payload) {
    // The sender name passes through shownName; the id and the text are taken as they arrive.
    Payload received{shownName(QString::fromStdString(payload.sourcedevicename())),
                     QString::fromStdString(payload.sourcedeviceid()),
                     QString::fromStdString(payload.text()),
                     static_cast<double>(payload.timestampms())};
    RumFields fields = RumFields::object();
    fields["side"] = "recv";
    // Only the length in UTF-16 units is reported, for example 12 for a 12-character text.
    fields["chars"] = static_cast<int>(received.text.size());
    telemetry_.reportLog(QStringLiteral("clipboard_sync"), std::move(fields));
    // A newer event replaces a shown payload without sending a dismiss report for the old one.
    payload_ = std::move(received);
    emit payloadChanged();
}

void ClipboardReceiveLayerController::dismiss() {
    dismissInternal(false);
}

void ClipboardReceiveLayerController::dismissInternal(bool copied) {
    // Without a payload nothing is reported, so a repeated dismiss logs only once.
    if (!payload_) {
        return;
    }
    // A copy has already been reported as "copy", so only a plain dismiss logs "dismiss".
    if (!copied) {
        RumFields fields = RumFields::object();
        fields["act"] = "dismiss";
        fields["chars"] = static_cast<int>(payload_->text.size());
        telemetry_.reportLog(QStringLiteral("clipboard_action"), std::move(fields));
    }
    payload_.reset();
    emit payloadChanged();
}

void ClipboardReceiveLayerController::copyAndDismiss() {
    if (!payload_) {
        return;
    }
    // The text is read before dismissInternal clears the payload.
    const QString copied = text();
    clipboard_.setText(copied);
    RumFields fields = RumFields::object();
    fields["act"] = "copy";
    fields["chars"] = static_cast<int>(copied.size());
    telemetry_.reportLog(QStringLiteral("clipboard_action"), std::move(fields));
    dismissInternal(true);
    // The toast comes after the dismiss, once the payload is gone.
    toasts_.toast(AppToastKind::success, t().common().copiedToClipboard());
}
