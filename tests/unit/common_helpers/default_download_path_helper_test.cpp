/*
 * Tests how DefaultDownloadPathHelper chooses the default download folder from two injected
 * sources, documents and downloads. A usable downloads folder wins and is left empty. Otherwise
 * the helper creates a downloads folder below documents, and without a usable documents folder it
 * returns an error. The fixture builds its paths in a temporary directory, including one below a
 * regular file, which can never be created. The last tests cover the write probe
 * isWritableDirectory. It replaces a stale probe file and never writes through a link or hard link
 * already at its name.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/default_download_path_helper.h"

using namespace Qt::StringLiterals;

namespace {

class DefaultDownloadPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        // Documents does not exist yet, so any fallback folder must be created by the helper.
        documents_ = temp_.filePath(u"docs"_s);
        fallback_ = documents_ + u"/downloads";
        // Closed at the end of SetUp; it only has to exist as a regular file.
        QFile blocker(temp_.filePath(u"file"_s));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        // Nothing can be created below a regular file, not even by root.
        unusable_ = temp_.filePath(u"file/Downloads"_s);
    }

    // The sources are documents first, then downloads. `downloads` is copied into its lambda.
    DefaultDownloadPathHelper::Resolved resolve(std::optional<QString> downloads) {
        return DefaultDownloadPathHelper::resolveDefaultDownloadPath(
            {[this] { return std::optional(documents_); }, [=] { return downloads; }});
    }

    QTemporaryDir temp_;
    QString documents_;
    QString fallback_;
    QString unusable_;
};

TEST_F(DefaultDownloadPathTest, WritableDownloadsFolderIsChosenAndLeftClean) {
    const QString downloads = temp_.filePath(u"home/Downloads"_s);
    // This folder does not exist beforehand, so choosing it means the helper created it.
    const auto result = resolve(downloads);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), downloads);
    // Hidden entries are included, so a leftover probe file would fail this check.
    EXPECT_TRUE(QDir(downloads).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // The fallback is not created when downloads is usable.
    EXPECT_FALSE(QFile::exists(fallback_));
}

TEST_F(DefaultDownloadPathTest, UnusableDownloadsFolderFallsBackToDocuments) {
    // No value, an empty path, and a path below a regular file all count as unusable.
    for (const std::optional<QString>& downloads :
         {std::optional<QString>(), std::optional(QString()), std::optional(unusable_)}) {
        const auto result = resolve(downloads);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value(), fallback_);
        EXPECT_TRUE(QFileInfo(fallback_).isDir());
    }
}

TEST_F(DefaultDownloadPathTest, ReadOnlyDownloadsFolderFallsBack) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    const QString downloads = temp_.filePath(u"ro"_s);
    ASSERT_TRUE(QDir().mkpath(downloads));
    // The owner may read and enter the folder but not write to it.
    ASSERT_TRUE(QFile::setPermissions(downloads, QFile::ReadOwner | QFile::ExeOwner));
    const auto result = resolve(downloads);
    // Whichever side the result holds must equal the fallback path.
    EXPECT_EQ(result.ok() ? result.value() : result.error(), fallback_);
    // Write permission is given back so that the temporary directory can be removed.
    QFile::setPermissions(downloads, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(DefaultDownloadPathTest, UnusableDocumentsIsAnError) {
    // Documents is missing here and downloads is unusable, so nothing is left to fall back to.
    const DefaultDownloadPathHelper::Resolved missing =
        DefaultDownloadPathHelper::resolveDefaultDownloadPath(
            {[] { return std::optional<QString>(); }, [this] { return std::optional(unusable_); }});
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().isEmpty());

    // Documents now lies below a regular file, so the fallback cannot be made.
    documents_ = temp_.filePath(u"file/docs"_s);
    const auto blocked = resolve(unusable_);
    ASSERT_FALSE(blocked.ok());
    EXPECT_FALSE(blocked.error().isEmpty());
}

TEST_F(DefaultDownloadPathTest, WriteTestReplacesAStaleProbeFile) {
    const QString dir = temp_.filePath(u"stale"_s);
    ASSERT_TRUE(QDir().mkpath(dir));
    QFile stale(dir + u"/.plimo_write_test");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old content");
    stale.close();
    // Answers true even though a file with old content already sat at the probe name.
    EXPECT_TRUE(DefaultDownloadPathHelper::isWritableDirectory(dir));
    EXPECT_FALSE(QFile::exists(stale.fileName()));
}

}  // namespace

namespace {

// A link or a file already at the test file's name is neither followed nor truncated: the
// link's target and another name of the file keep their content.
TEST(WriteProbeTest, AnExistingEntryAtTheProbeNameIsNeverFollowedOrTruncated) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // kWriteTestFileName is UTF-16, hence fromUtf16.
    const QString probeName = QString::fromUtf16(DefaultDownloadPathHelper::kWriteTestFileName);
    const QString target = temp.filePath(u"target.txt"_s);
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    const QString linked = temp.filePath(u"linked"_s);
    const QString hardLinked = temp.filePath(u"hard"_s);
    ASSERT_TRUE(QDir().mkpath(linked));
    ASSERT_TRUE(QDir().mkpath(hardLinked));
    // One folder holds a symbolic link to the target and the other a hard link, both at the probe
    // name.
    ASSERT_TRUE(QFile::link(target, linked + u'/' + probeName));
    ASSERT_EQ(::link(QFile::encodeName(target).constData(),
                     QFile::encodeName(hardLinked + u'/' + probeName).constData()),
              0);

    for (const QString& folder : {linked, hardLinked}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_TRUE(DefaultDownloadPathHelper::isWritableDirectory(folder));
        // QDir::System also lists broken links, so an empty listing shows that the entry at the
        // probe name is gone.
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                         QDir::NoDotAndDotDot));
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The target still holds "keep", so the probe neither wrote through the link nor truncated
        // it.
        EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    }
}

}  // namespace
