#pragma once

#include <QObject>

#include <optional>

// Whether the system asks applications to keep motion to a minimum (an accessibility setting).
class SystemMotionPreference : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool reduceMotion() const = 0;

signals:
    void reduceMotionChanged();
};

// This system's setting, followed while the program runs: the desktop portal on Linux,
// NSWorkspace on macOS. Motion is not reduced while the setting is unknown.
SystemMotionPreference* makeSystemMotionPreference(QObject* parent);

// The desktop settings that ask for less motion: the portal's "reduced-motion" (1: reduce) and
// GNOME's "enable-animations" (false: none). Either one is enough; unknown ones ask nothing.
bool motionReducedBy(std::optional<uint> reducedMotion, std::optional<bool> enableAnimations);

// A fixed answer, for tests.
class FixedMotionPreference final : public SystemMotionPreference {
    Q_OBJECT
public:
    explicit FixedMotionPreference(bool reduce, QObject* parent = nullptr)
        : SystemMotionPreference(parent), reduce_(reduce) {}
    bool reduceMotion() const override { return reduce_; }
    void setReduceMotion(bool reduce) {
        if (reduce_ != reduce) {
            reduce_ = reduce;
            emit reduceMotionChanged();
        }
    }

private:
    bool reduce_;
};
