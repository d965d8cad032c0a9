/*
 * Checks DeviceNameHelper's pieces with fixed inputs. normalize trims blanks, including a
 * byte-order mark and no-break and ideographic spaces, collapses inner runs to one space, and cuts
 * to 40 code points. prettyHostName takes PRETTY_HOSTNAME from machine-info text with shell-style
 * quoting. getSystemDeviceName prefers the normalized pretty name, then the host name, and answers
 * empty when a source throws.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/device_name_helper.h"

using namespace Qt::StringLiterals;

namespace {

QString repeated(const QString& unit, int count) {
    return unit.repeated(count);
}

TEST(DeviceNameHelper, Normalize) {
    // 40 of these are 80 UTF-16 units, yet 40 are kept, so the limit counts code points.
    const QString emoji = u"\U0001F600"_s;  // one code point, two UTF-16 units
    const std::vector<std::pair<QString, QString>> cases = {
        {u" \t My \t  Mac\t\tBook  \t"_s, u"My Mac Book"_s},
        {u" \t\n "_s, u""_s},
        {u""_s, u""_s},
        {u"\uFEFF\u00A0a\u3000\u2028b\u00A0"_s, u"a b"_s},
        // NEL is trimmed at the ends but is not a \s character between words.
        {u"\u0085a\u0085b\u0085"_s, u"a\u0085b"_s},
        {repeated(u"a"_s, 40), repeated(u"a"_s, 40)},
        {repeated(u"a"_s, 41), repeated(u"a"_s, 40)},
        {repeated(emoji, 40), repeated(emoji, 40)},
        {repeated(emoji, 41), repeated(emoji, 40)},
        // The cut keeps a blank at the end; there is no second trim.
        {repeated(u"a"_s, 39) + u"  \t b"_s, repeated(u"a"_s, 39) + u' '},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(DeviceNameHelper::normalize(input), expected) << input.toStdString();
    }
}

TEST(DeviceNameHelper, PrettyHostNameFromMachineInfo) {
    // Double quotes honour backslash escapes, while single quotes keep a backslash as is. CRLF
    // endings are accepted, bytes are decoded as UTF-8, and a commented-out line does not count.
    const std::vector<std::pair<QByteArray, std::optional<QString>>> cases = {
        {"PRETTY_HOSTNAME=Studio\n", u"Studio"_s},
        {"CHASSIS=desktop\nPRETTY_HOSTNAME=\"Anna's \\\"Box\\\"\"\n", u"Anna's \"Box\""_s},
        {"PRETTY_HOSTNAME='a \\ b'\n", u"a \\ b"_s},
        {"PRETTY_HOSTNAME=\"K\xc3\xbc\x63he\"\r\n", u"K\u00fcche"_s},
        {"# PRETTY_HOSTNAME=commented\nCHASSIS=laptop\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [content, expected] : cases) {
        EXPECT_EQ(DeviceNameHelper::prettyHostName(content), expected) << content.toStdString();
    }
}

TEST(DeviceNameHelper, SystemNamePrefersThePrettyNameThenTheHostName) {
    struct Case {
        std::optional<QByteArray> machineInfo;
        QString hostName;
        QString expected;
    };
    // A pretty name that is blank after normalizing falls back to the host name, which is trimmed
    // as well.
    const std::vector<Case> cases = {
        {QByteArray("PRETTY_HOSTNAME=\"  Living   Room \"\n"), u"host"_s, u"Living Room"_s},
        {QByteArray("PRETTY_HOSTNAME=\"   \"\n"), u" my-host "_s, u"my-host"_s},
        {QByteArray("CHASSIS=vm\n"), u"my-host"_s, u"my-host"_s},
        {std::nullopt, u"my-host"_s, u"my-host"_s},
        {std::nullopt, u""_s, u""_s},
    };
    for (const Case& c : cases) {
        // The first source gives the machine-info text, or none; the second gives the host name.
        const DeviceNameHelper::Sources sources{[&] { return c.machineInfo; },
                                                [&] { return c.hostName; }};
        EXPECT_EQ(DeviceNameHelper::getSystemDeviceName(sources), c.expected)
            << c.expected.toStdString();
    }
}

TEST(DeviceNameHelper, FailingSourceGivesEmptyName) {
    // A throwing reader yields an empty name even though the host-name source would answer.
    const DeviceNameHelper::Sources sources{
        []() -> std::optional<QByteArray> { throw std::runtime_error("unreadable"); },
        [] { return u"host"_s; }};
    EXPECT_EQ(DeviceNameHelper::getSystemDeviceName(sources), u""_s);
}

TEST(DeviceNameHelper, RealSystemNameIsNormalised) {
    const QString name = DeviceNameHelper::getSystemDeviceName();
    // Whatever the real sources give, the result is unchanged by a second normalize.
    EXPECT_EQ(name, DeviceNameHelper::normalize(name));
}

}  // namespace
