/*
 * Follows the desktop portal's appearance setting for PortalColorScheme. The constructor
 * subscribes to SettingChanged on the session bus, then sends an asynchronous Read for the
 * colour-scheme key. The Read's reply and later change signals both go through apply, which
 * updates prefersDark_ and signals only on a real change. Without a connected session bus neither
 * happens.
 */
#include "ui/theme/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

constexpr QLatin1StringView kService("org.freedesktop.portal.Desktop");
constexpr QLatin1StringView kPath("/org/freedesktop/portal/desktop");
constexpr QLatin1StringView kInterface("org.freedesktop.portal.Settings");
constexpr QLatin1StringView kNamespace("org.freedesktop.appearance");
constexpr QLatin1StringView kKey("color-scheme");

// Unwraps the nested variants the portal answers with.
QVariant unwrap(QVariant value) {
    // Keeps unwrapping while the value really is a QDBusVariant, so any nesting depth ends at the
    // plain value.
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
    // The slot signature stays in its normalised form.
    // clang-format off
    bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString,QString,QVariant)));
    // clang-format on
    QDBusMessage read =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kNamespace << kKey;
    // 2000 ms timeout; the watcher is parented to this object, and the lambda below deletes it
    // once the reply is handled.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QVariant> reply = *w;
        // On an error or timeout nothing changes, so prefersDark_ stays false.
        if (!reply.isError()) {
            apply(reply.value());
        }
        w->deleteLater();
    });
}

void PortalColorScheme::onSettingChanged(const QString& nameSpace, const QString& key,
                                         const QVariant& value) {
    // The signal fires for every portal setting; only the colour-scheme key is used.
    if (nameSpace == kNamespace && key == kKey) {
        apply(value);
    }
}

void PortalColorScheme::apply(const QVariant& value) {
    // toUInt gives 0 for unreadable values, so those count as light, as does any number other than
    // 1, such as 2.
    const bool dark = unwrap(value).toUInt() == 1;
    // Signalling only on a change keeps repeated identical values from restyling views.
    if (dark != prefersDark_) {
        prefersDark_ = dark;
        emit prefersDarkChanged();
    }
}
