/*
 * Looks texts up by dotted key in the current table and fills "{name}" placeholders from
 * name-value pairs.
 */
#include "i18n/fallback_texts.h"

#include "i18n/locale_settings.h"

#include <algorithm>

QString lookupText(QStringView key) {
    return t().lookup(key).value_or(key.toString());
}

QString fillParams(const QString& text,
                   std::initializer_list<std::pair<QStringView, QString>> params) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(u'{', i);
        if (open < 0) {
            break;
        }
        const qsizetype close = text.indexOf(u'}', open + 1);
        // With no closing brace, the rest is copied as it is.
        if (close < 0) {
            break;
        }
        const QStringView name = QStringView(text).mid(open + 1, close - open - 1);
        out += QStringView(text).mid(i, open - i);
        const auto* found = std::find_if(params.begin(), params.end(),
                                         [name](const auto& param) { return param.first == name; });
        if (found != params.end()) {
            out += found->second;
            i = close + 1;
        } else {
            // An unknown name keeps its "{" and scanning resumes just after it, so "{a{b}" with
            // b=1 gives "{a1".
            out += u'{';
            i = open + 1;
        }
    }
    out += QStringView(text).mid(i);
    return out;
}
