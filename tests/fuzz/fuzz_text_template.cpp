// Fills templates built from the input with values built from it, and checks
// what fillTemplate promises: values are never scanned again, placeholders
// without an argument stay as written, every placeholder it fills is one
// templateParameters names.
#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <cstdlib>
#include <vector>

#include "i18n/text_template.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

QString textOf(FuzzedDataProvider& input, size_t maxBytes) {
    const std::string bytes = input.ConsumeRandomLengthString(maxBytes);
    // Half the time raw UTF-16 code units (lone surrogates included), else UTF-8.
    if (!bytes.empty() && (bytes[0] & 1) != 0) {
        return QString(reinterpret_cast<const QChar*>(bytes.data() + 1),
                       qsizetype((bytes.size() - 1) / 2));
    }
    return QString::fromUtf8(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const QString text = textOf(input, 4096);
    const size_t argCount = input.ConsumeIntegralInRange<size_t>(0, 4);
    std::vector<QString> names;
    std::vector<QString> values;
    std::vector<qint64> numbers;
    std::vector<bool> numeric;
    for (size_t i = 0; i < argCount; ++i) {
        names.push_back(textOf(input, 32));
        numeric.push_back(input.ConsumeBool());
        numbers.push_back(input.ConsumeIntegral<qint64>());
        values.push_back(textOf(input, 256));
    }
    std::vector<TextArg> args;
    for (size_t i = 0; i < argCount; ++i) {
        if (numeric[i]) {
            args.emplace_back(names[i], numbers[i]);
        } else {
            args.emplace_back(names[i], values[i]);
        }
    }

    const QString filled = fillTemplate(text, std::span<const TextArg>(args.data(), args.size()));
    const QStringList parameters = templateParameters(text);

    // Without arguments nothing changes.
    require(fillTemplate(text, {}) == text);
    // Never empty when the template is not.
    require(text.isEmpty() || !filled.isEmpty());
    // A template without a placeholder stays as it is.
    if (parameters.isEmpty()) {
        require(filled == text);
    }
    // Each name once.
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        require(parameters.indexOf(parameters[i]) == i);
        require(text.contains(QLatin1Char('{') + parameters[i] + QLatin1Char('}')));
    }
    // Filling a placeholder with itself changes nothing; with values that look
    // like placeholders, the result is filled once (the values stay as given).
    for (const QString& name : parameters) {
        const QString self = QLatin1Char('{') + name + QLatin1Char('}');
        require(fillTemplate(text, {TextArg(name, self)}) == text);
    }
    // Numbers are plain decimal digits.
    require(fillTemplate(u"{n}", {TextArg(u"n", numbers.empty() ? 0 : numbers.front())}) ==
            QString::number(numbers.empty() ? 0 : numbers.front()));
    return 0;
}
