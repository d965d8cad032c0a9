#pragma once

#include <QString>
#include <QVariant>

#include <optional>

// A named preference with the value its reader gets when none (or none of its type) is stored.
template <typename T>
struct Setting {
    QString key;
    T defaultValue;
};

// How a preference's value is kept. Files hold text, so each type also reads its text form.
template <typename T>
struct SettingCodec;

template <>
struct SettingCodec<QString> {
    static std::optional<QString> decode(const QVariant& stored) {
        if (stored.typeId() != QMetaType::QString) {
            return std::nullopt;
        }
        return stored.toString();
    }
    static QVariant encode(const QString& value) { return value; }
};

template <>
struct SettingCodec<bool> {
    static std::optional<bool> decode(const QVariant& stored) {
        if (stored.typeId() == QMetaType::Bool) {
            return stored.toBool();
        }
        if (stored.typeId() == QMetaType::QString) {
            const QString text = stored.toString();
            if (text == u"true") {
                return true;
            }
            if (text == u"false") {
                return false;
            }
        }
        return std::nullopt;
    }
    static QVariant encode(bool value) { return value; }
};
