#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <span>

// One named value for a text's placeholder: text, or a whole number written in plain
// decimal digits (never grouped, whatever the locale).
class TextArg {
public:
    TextArg(QStringView name, QStringView text) : name_(name), text_(text) {}
    TextArg(QStringView name, qint64 number) : name_(name), number_(number), isNumber_(true) {}

    QStringView name() const { return name_; }
    // The number, for a whole-number argument.
    std::optional<qint64> number() const {
        return isNumber_ ? std::optional<qint64>(number_) : std::nullopt;
    }
    void appendTo(QString& out) const;

private:
    QStringView name_;
    QStringView text_;
    qint64 number_ = 0;
    bool isNumber_ = false;
};

// Puts each argument in at its "{name}" placeholders, in one pass: an inserted value is
// never scanned again, so a value holding "{count}" stays as it is. A placeholder may stand
// more than once. A placeholder without an argument stays in the text as written, so the
// result is never empty when the template is not.
QString fillTemplate(QStringView text, std::span<const TextArg> args);
inline QString fillTemplate(QStringView text, std::initializer_list<TextArg> args) {
    return fillTemplate(text, std::span<const TextArg>(args.begin(), args.size()));
}

// The placeholder names of a text, each once, in order of first use.
QStringList templateParameters(QStringView text);
