// The typed preferences store: values come back with their type, anything else reads as the
// setting's default, and files written before the store existed are read as they are.
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/storage/settings_store.h"
#include "media/gallery_export/receive_gallery_export_repository.h"
#include "privacy/personal_data_permit_store.h"

namespace {

// The default is true, so a stored false can be told apart from the default.
const Setting<bool> kFlag{QStringLiteral("ui/reduceMotion"), true};
const Setting<QString> kName{QStringLiteral("device/name"), QStringLiteral("unnamed")};

// Each test gets its own temporary directory, so file-backed stores never see another test's
// values.
class SettingsStoreTest : public ::testing::Test {
protected:
    struct Backing {
        const char* name;
        std::function<std::shared_ptr<SettingsStore>()> open;
    };
    // The same assertions run on the in-memory store and on the file store. The file lambda reads
    // `file` only when it is called.
    std::vector<Backing> backings() {
        return {{"memory", [] { return SettingsStore::inMemory(); }},
                {"file", [this] { return SettingsStore::openFile(file); }}};
    }
    // Truncates, so the file holds exactly `text`. A failed ASSERT returns only from this helper.
    void writeFile(const QByteArray& text) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text);
    }

    QTemporaryDir dir;
    // Initialized from `dir`, so `dir` must stay declared above it.
    QString file = dir.filePath(QStringLiteral("prefs.ini"));
};

TEST_F(SettingsStoreTest, WrittenValuesReadBackTypedAndMissingOnesGiveTheDefault) {
    for (const Backing& backing : backings()) {
        SCOPED_TRACE(backing.name);
        // Removed so that the file store starts with no values; the memory store is fresh anyway.
        QFile::remove(file);
        const auto store = backing.open();
        // find tells "absent" apart, while value answers the default for the same key.
        EXPECT_EQ(store->find(kFlag), std::nullopt);
        EXPECT_TRUE(store->value(kFlag));
        EXPECT_EQ(store->value(kName), QStringLiteral("unnamed"));

        store->setValue(kFlag, false);
        store->setValue(kName, QStringLiteral("Desk, upstairs"));
        EXPECT_EQ(store->find(kFlag), std::optional(false));
        EXPECT_EQ(store->value(kName), QStringLiteral("Desk, upstairs"));

        store->remove(kName);
        EXPECT_EQ(store->value(kName), QStringLiteral("unnamed"));
    }
    // A separate open sets the name. The reopened store must then also hold the false flag left by
    // the file pass of the loop, so both values persist across opens.
    SettingsStore::openFile(file)->setValue(kName, QStringLiteral("Desk, upstairs"));
    const auto reopened = SettingsStore::openFile(file);
    EXPECT_EQ(reopened->find(kFlag), std::optional(false));
    EXPECT_EQ(reopened->find(kName), QStringLiteral("Desk, upstairs"));
}

TEST_F(SettingsStoreTest, AStoredValueOfAnotherTypeGivesTheDefault) {
    const auto memory = SettingsStore::inMemory();
    // Text is stored under the bool setting's key, and a bool under the text setting's key.
    memory->setValue(Setting<QString>{kFlag.key, {}}, QStringLiteral("yes"));
    memory->setValue(Setting<bool>{kName.key, false}, true);
    EXPECT_EQ(memory->find(kFlag), std::nullopt);
    EXPECT_TRUE(memory->value(kFlag));
    EXPECT_EQ(memory->value(kName), QStringLiteral("unnamed"));

    // A bare comma list reads as a list, not as text.
    writeFile("[ui]\nreduceMotion=maybe\n[device]\nname=a, b\n");
    // "maybe" is not a bool, so the flag reads as its default true.
    const auto stored = SettingsStore::openFile(file);
    EXPECT_TRUE(stored->value(kFlag));
    EXPECT_EQ(stored->find(kName), std::nullopt);
    EXPECT_EQ(stored->value(kName), QStringLiteral("unnamed"));
}

// A preferences file as the program wrote it before, read through its owners' settings.
TEST_F(SettingsStoreTest, KeysOfAnEarlierFileAreRead) {
    writeFile(R"([General]
personal_data_permit.choice=agreed
personal_data_permit.policy_date=2026-11-03
receive_gallery_export_items_v2={\"7:3\":{\"fileId\":\"3\"}}
receive_auto_gallery_saved_transfer_ids_v1="1,2"
)");
    const auto store = SettingsStore::openFile(file);
    EXPECT_EQ(store->find(PreferencesPersonalDataPermitStore::kChoice), QStringLiteral("agreed"));
    EXPECT_EQ(store->find(PreferencesPersonalDataPermitStore::kPolicyDate),
              QStringLiteral("2026-11-03"));
    // The escaped quotes in the file come back as plain quotes in the text.
    EXPECT_EQ(store->find(ReceiveGalleryExportRepository::kItems),
              QStringLiteral(R"({"7:3":{"fileId":"3"}})"));
    // Quoted, "1,2" reads as text, unlike the bare comma list in the test above.
    EXPECT_EQ(store->find(ReceiveGalleryExportRepository::kLegacy), QStringLiteral("1,2"));
}

// The per-user file is the one QSettings picked from the program's names ("Plimo", "Plimo").
TEST_F(SettingsStoreTest, ThePerUserFileIsTheOneWrittenBefore) {
    // Points the per-user location of both formats into the temporary directory, so the test never
    // touches the real user file.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, dir.path());
    }
    // The current names are restored before openUserFile, so the store must find the earlier file
    // without them.
    const QString organization = QCoreApplication::organizationName();
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Plimo"));
    QCoreApplication::setApplicationName(QStringLiteral("Plimo"));
    {
        // QSettings writes its changes when destroyed at the end of this block, before the store
        // opens the file.
        QSettings earlier;
        earlier.setValue(QStringLiteral("OMBREL_ID"), QStringLiteral("1b4e28ba"));
        earlier.setValue(PreferencesPersonalDataPermitStore::kChoice.key,
                         QStringLiteral("declined"));
    }
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);

    const auto store = SettingsStore::openUserFile();
    EXPECT_EQ(store->find(Setting<QString>{QStringLiteral("OMBREL_ID"), {}}),
              QStringLiteral("1b4e28ba"));
    EXPECT_EQ(store->find(PreferencesPersonalDataPermitStore::kChoice), QStringLiteral("declined"));
}

}  // namespace
