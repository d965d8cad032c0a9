/*
 * Follows the desktop portal's color-scheme setting over the session D-Bus. The constructor
 * subscribes to SettingChanged and issues one asynchronous Read. Both paths go through apply,
 * which updates prefersDark_ and signals only when the value changes. Without a session bus
 * nothing is read, and prefersDark_ keeps its initial value.
 */
#include "presentation/common/theme/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const auto kService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const auto kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const auto kNamespace = QStringLiteral("org.freedesktop.appearance");
const auto kKey = QStringLiteral("color-scheme");

// Unwraps the nested variants the portal answers with.
QVariant unwrap(QVariant value) {
    // Loops until the value is no longer a QDBusVariant, however many layers wrap it.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

PortalColorScheme::PortalColorScheme(QObject* parent) : SystemColorScheme(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kNamespace << kKey;
    // The Read times out after 2000 ms. The watcher is parented to this object and deletes itself
    // once its reply arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QVariant> reply = *w;
        // An error reply, including a timeout, leaves the current preference unchanged.
        if (!reply.isError()) {
            apply(reply.value());
        }
        w->deleteLater();
    });
}

void PortalColorScheme::onSettingChanged(const QString& nameSpace, const QString& key,
                                         const QVariant& value) {
    // Other settings reported through the same signal are ignored.
    if (nameSpace == kNamespace && key == kKey) {
        apply(value);
    }
}

void PortalColorScheme::apply(const QVariant& value) {
    // Only the value 1 counts as dark. Any other number, or a value that does not convert to an
    // unsigned int (which gives 0), reads as not dark.
    const bool dark = unwrap(value).toUInt() == 1;
    if (dark != prefersDark_) {
        prefersDark_ = dark;
        emit prefersDarkChanged();
    }
}
