#include "platform/IniSettingsStore.h"

#include "TestPlatform.h"
#include "platform/linux/LocalFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nembra {
namespace {

TEST(IniSettingsStore, MissingFileReadsEmptyAndNothingIsWrittenUntilFlush)
{
    test::MemoryFileSystem files;
    IniSettingsStore store(files, QStringLiteral("/cfg"));
    EXPECT_EQ(store.value(QStringLiteral("Sorvel Components"), QStringLiteral("S"), QStringLiteral("k")), std::nullopt);
    store.setValue(QStringLiteral("Sorvel Components"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_TRUE(files.files.empty());
    EXPECT_TRUE(store.flush(nullptr));
    EXPECT_EQ(files.files.at(QStringLiteral("/cfg/Sorvel Components.ini")), QByteArray("[S]\nk=v\n"));
    EXPECT_TRUE(store.flush(nullptr));
    EXPECT_EQ(files.atomicWrites, 1); // nothing changed, nothing written
}

TEST(IniSettingsStore, FailedFlushKeepsTheChangesForTheNextTry)
{
    test::MemoryFileSystem files;
    files.readOnly << QStringLiteral("/cfg");
    IniSettingsStore store(files, QStringLiteral("/cfg"));
    store.setValue(QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    QString reason;
    EXPECT_FALSE(store.flush(&reason));
    EXPECT_FALSE(reason.isEmpty());
    files.readOnly.clear();
    EXPECT_TRUE(store.flush(nullptr));
    EXPECT_EQ(files.files.at(QStringLiteral("/cfg/A.ini")), QByteArray("[S]\nk=v\n"));
}

TEST(IniSettingsStore, RealFileIsReplacedWholeAndCreatesTheFolder)
{
    QTemporaryDir dir;
    LocalFileSystem files;
    const QString folder = dir.path() + QStringLiteral("/new/config");
    {
        IniSettingsStore store(files, folder);
        store.setValue(QStringLiteral("Sorvel Components"), QStringLiteral("Nembra_2\\General"), QStringLiteral("UseSSTP"),
                       QStringLiteral("True"));
        ASSERT_TRUE(store.flush(nullptr));
    }
    QFile f(folder + QStringLiteral("/Sorvel Components.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Nembra_2\\General]\nUseSSTP=True\n"));
    // no temporary left behind
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Sorvel Components.ini")});
}

TEST(IniSettingsStore, UnwritableTargetLeavesTheOldFile)
{
    QTemporaryDir dir;
    LocalFileSystem files;
    // A folder where the file should be: no write can replace it, even as root.
    QDir(dir.path()).mkpath(QStringLiteral("Blocked.ini/inside"));
    IniSettingsStore store(files, dir.path());
    store.setValue(QStringLiteral("Blocked"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_FALSE(store.flush(nullptr));
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/Blocked.ini/inside")).isDir());
}

} // namespace
} // namespace nembra
