#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// How this computer's name looks wherever the app produces it.
class DeviceNameHelper {
public:
    // Where the system name comes from; tests replace both.
    struct Sources {
        // The contents of the host's machine-info file, if readable.
        std::function<std::optional<QByteArray>()> machineInfo;
        // The network host name.
        std::function<QString()> hostName;
    };

    // The host's pretty name, else its host name, normalised; "" when neither is known.
    static QString getSystemDeviceName();
    static QString getSystemDeviceName(const Sources& sources);

    // Trimmed, white-space runs collapsed to one blank, at most 40 code points.
    static QString normalize(const QString& name);

    // The PRETTY_HOSTNAME value of a machine-info file (shell-style KEY=VALUE lines).
    static std::optional<QString> prettyHostName(const QByteArray& machineInfo);

    static constexpr qsizetype kMaxCodePoints = 40;
};
