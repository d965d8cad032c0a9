/*
 * Builds the portal-backed motion preference. The constructor subscribes to SettingChanged, then
 * sends two independent asynchronous Reads, one for the portal's reduced-motion key and one for
 * GNOME's enable-animations key. Replies and change signals all go through apply, which stores the
 * value in its optional and emits reduceMotionChanged only when the combined answer from
 * motionReducedBy flips.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include "ui/theme/system_motion_preference.h"

namespace {

constexpr QLatin1StringView kService("org.freedesktop.portal.Desktop");
constexpr QLatin1StringView kPath("/org/freedesktop/portal/desktop");
constexpr QLatin1StringView kInterface("org.freedesktop.portal.Settings");
constexpr QLatin1StringView kAppearance("org.freedesktop.appearance");
constexpr QLatin1StringView kReducedMotion("reduced-motion");
constexpr QLatin1StringView kGnomeInterface("org.gnome.desktop.interface");
constexpr QLatin1StringView kEnableAnimations("enable-animations");

// Unwraps the nested variants the portal answers with.
QVariant unwrap(QVariant value) {
    // Unwraps repeatedly, so a value wrapped twice still ends as the plain value.
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

// The desktop portal's settings, read without blocking and followed while the program runs.
// Without a portal, or without either setting, motion is not reduced.
class PortalMotionPreference final : public SystemMotionPreference {
    Q_OBJECT
public:
    explicit PortalMotionPreference(QObject* parent) : SystemMotionPreference(parent) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        // The slot signature stays in its normalised form.
        // clang-format off
        bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString,QString,QVariant)));
        // clang-format on
        read(bus, kAppearance, kReducedMotion);
        // Each Read succeeds or fails on its own; a failed one leaves its optional empty, which
        // asks for nothing.
        read(bus, kGnomeInterface, kEnableAnimations);
    }
    bool reduceMotion() const override { return motionReducedBy(reducedMotion_, animations_); }

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QVariant& value) {
        apply(nameSpace, key, value);
    }

private:
    void read(QDBusConnection& bus, const QString& nameSpace, const QString& key) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
        call << nameSpace << key;
        // Same 2000 ms timeout as the colour scheme; the watcher is parented to this object and
        // deleted after its reply.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, nameSpace, key](QDBusPendingCallWatcher* w) {
                    QDBusPendingReply<QVariant> reply = *w;
                    if (!reply.isError()) {
                        apply(nameSpace, key, reply.value());
                    }
                    w->deleteLater();
                });
    }

    void apply(const QString& nameSpace, const QString& key, const QVariant& value) {
        // Taken before storing, so the comparison below sees the old combined answer. For example,
        // if animations_ is already false and reduced-motion then arrives as 1, the answer stays
        // true and no signal is sent.
        const bool before = reduceMotion();
        const QVariant plain = unwrap(value);
        if (nameSpace == kAppearance && key == kReducedMotion) {
            // A non-numeric value gives 0, which does not reduce motion.
            reducedMotion_ = plain.toUInt();
        } else if (nameSpace == kGnomeInterface && key == kEnableAnimations) {
            animations_ = plain.toBool();
        } else {
            // Unrelated settings return here before any comparison or signal.
            return;
        }
        if (reduceMotion() != before) {
            emit reduceMotionChanged();
        }
    }

    // Empty until a reply or a change signal sets it.
    std::optional<uint> reducedMotion_;
    std::optional<bool> animations_;
};

}  // namespace

SystemMotionPreference* makeSystemMotionPreference(QObject* parent) {
    // The parent owns the returned object.
    return new PortalMotionPreference(parent);
}

#include "system_motion_preference_portal.moc"
