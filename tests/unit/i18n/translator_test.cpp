#include "i18n/translator.h"
#include "i18n_fakes.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(TranslatorTest, FillsParametersFromViews) {
    LocaleSettings settings(std::make_unique<FakePreferredLocales>(),
                            std::make_unique<FakeTableSource>());
    const Translator translator(settings);
    struct Case {
        QString key;
        QVariantMap params;
        QString expected;
    };
    const std::vector<Case> cases = {
        {u"desktopShell.pendingCount"_s, {{u"count"_s, 1234}}, u"1234 pending"_s},
        {u"desktopShell.pendingCount"_s, {{u"count"_s, 3.0}}, u"3 pending"_s},  // QML numbers
        {u"desktopShell.pendingCount"_s, {{u"count"_s, qint64(5)}}, u"5 pending"_s},
        {u"desktopShell.pendingCount"_s, {{u"count"_s, 2.5}}, u"2.5 pending"_s},
        {u"desktopShell.itemCountAndSize"_s,
         {{u"count"_s, 2}, {u"size"_s, u"1.5 MB"_s}},
         u"2 items · 1.5 MB"_s},
        // A count from QML picks the singular form.
        {u"desktopShell.itemCountAndSize"_s,
         {{u"count"_s, 1.0}, {u"size"_s, u"4 KB"_s}},
         u"1 item · 4 KB"_s},
        {u"clipboardReceive.titleFromDevice"_s,
         {{u"name"_s, u"{count}"_s}, {u"count"_s, 1}},
         u"Clipboard text from {count}"_s},
        // A missing parameter keeps the placeholder rather than dropping text.
        {u"desktopShell.pendingCount"_s, {}, u"{count} pending"_s},
        // A key no table has shows the key, never an empty label.
        {u"records.receive"_s, {}, u"records.receive"_s},
        {u"nav.sent"_s, {{u"unused"_s, 1}}, u"Sent"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translator.t(c.key, c.params), c.expected) << c.key.toStdString();
    }
}
