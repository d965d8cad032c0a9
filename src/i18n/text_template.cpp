/*
 * Fills "{name}" placeholders in texts and lists them. placeholderLength alone decides what is a
 * placeholder: a brace, an ASCII letter, then letters or digits, then a closing brace.
 * fillTemplate and templateParameters both use it, so they agree. TextArg writes each value.
 */
#include "i18n/text_template.h"

#include <array>

namespace {

bool isNameChar(QChar c, bool first) {
    const char16_t u = c.unicode();
    const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    return letter || (!first && u >= u'0' && u <= u'9');
}

// The length of a placeholder "{name}" starting at `from`, or 0 when there is none.
qsizetype placeholderLength(QStringView text, qsizetype from) {
    qsizetype i = from + 1;
    while (i < text.size() && isNameChar(text[i], i == from + 1)) {
        ++i;
    }
    // No name, a missing "}" or another character before it gives 0. For "{count}" at 0 the loop
    // stops at 6 and the length is 7.
    if (i == from + 1 || i >= text.size() || text[i] != u'}') {
        return 0;
    }
    return i - from + 1;
}

}  // namespace

void TextArg::appendTo(QString& out) const {
    if (!isNumber_) {
        out.append(text_);
        return;
    }
    // The 24 places hold the 20 digits of the largest magnitude and the sign. Digits are written
    // from the end, so -42 becomes "2", "4", "-".
    std::array<char16_t, 24> digits{};
    std::size_t pos = digits.size();
    // Work in unsigned arithmetic so the smallest qint64 converts too.
    quint64 magnitude = number_ < 0 ? 0 - quint64(number_) : quint64(number_);
    do {
        digits[--pos] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (number_ < 0) {
        digits[--pos] = u'-';
    }
    out.append(QStringView(digits.data() + pos, qsizetype(digits.size() - pos)));
}

QString fillTemplate(QStringView text, std::span<const TextArg> args) {
    QString out;
    out.reserve(text.size() + 16);
    qsizetype copied = 0;
    for (qsizetype i = text.indexOf(u'{'); i >= 0; i = text.indexOf(u'{', i)) {
        const qsizetype length = placeholderLength(text, i);
        // A "{" that starts no placeholder is passed over one character at a time.
        if (length == 0) {
            ++i;
            continue;
        }
        const QStringView name = text.mid(i + 1, length - 2);
        const TextArg* match = nullptr;
        for (const TextArg& arg : args) {
            if (arg.name() == name) {
                match = &arg;
                break;
            }
        }
        // An unmatched placeholder is not copied here and copied stays before it, so the next
        // append brings it over as written.
        if (match != nullptr) {
            out.append(text.mid(copied, i - copied));
            match->appendTo(out);
            copied = i + length;
        }
        i += length;
    }
    out.append(text.mid(copied));
    return out;
}

QStringList templateParameters(QStringView text) {
    QStringList names;
    for (qsizetype i = text.indexOf(u'{'); i >= 0; i = text.indexOf(u'{', i)) {
        const qsizetype length = placeholderLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        const QString name = text.mid(i + 1, length - 2).toString();
        if (!names.contains(name)) {
            names.append(name);
        }
        i += length;
    }
    return names;
}
