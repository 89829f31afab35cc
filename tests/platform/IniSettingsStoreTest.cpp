#include "platform/IniSettingsStore.h"

#include "SmallDisk.h"
#include "TestPlatform.h"
#include "platform/linux/LocalFileSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
    // no temporary left behind; the lock's sidecar stays, hidden
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral(".Sorvel Components.ini.lock"), QStringLiteral("Sorvel Components.ini")}));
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

const QString kApp = QStringLiteral("Sorvel Components");

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A store on real files in a fresh folder.
class SharedStoreTest : public ::testing::Test {
protected:
    QString path() const { return store.filePath(kApp); }
    QTemporaryDir dir;
    LocalFileSystem files;
    IniSettingsStore store{files, dir.path()};
};

TEST_F(SharedStoreTest, AnotherWritersChangesSurviveAndThisRunsWritesWin)
{
    WriteBytes(path(), "[Nembra_2\\General]\nShowTrayIcon=True\nUseSSTP=True\n");
    EXPECT_EQ(store.value(kApp, QStringLiteral("Nembra_2\\General"), QStringLiteral("UseSSTP")), QStringLiteral("True"));

    // While we run, someone else edits the file.
    WriteBytes(path(), "; edited by hand\n[Nembra_2\\General]\nShowTrayIcon=False\nUseSSTP=False\nExtra=1\n"
                       "[Nembra_2\\Hotkeys]\nAppPath(0)=/usr/bin/true\n");
    store.setValue(kApp, QStringLiteral("Nembra_2\\General"), QStringLiteral("ShowTrayIcon"), QStringLiteral("True"));
    ASSERT_TRUE(store.flush(nullptr));
    EXPECT_EQ(ReadBytes(path()), QByteArray("; edited by hand\n[Nembra_2\\General]\nShowTrayIcon=True\nUseSSTP=False\nExtra=1\n"
                                            "[Nembra_2\\Hotkeys]\nAppPath(0)=/usr/bin/true\n"));
    // After the flush the store reads what the file now holds.
    EXPECT_EQ(store.value(kApp, QStringLiteral("Nembra_2\\General"), QStringLiteral("UseSSTP")), QStringLiteral("False"));
}

TEST_F(SharedStoreTest, DeletedAndRewrittenSectionHoldsExactlyThisRunsKeys)
{
    WriteBytes(path(), "[Nembra_2\\Profile]\nName(0)=a\n[Other]\nk=1\n");
    const QString profile = QStringLiteral("Nembra_2\\Profile");
    EXPECT_TRUE(store.deleteSection(kApp, profile));
    store.setValue(kApp, profile, QStringLiteral("Name(0)"), QStringLiteral("b"));
    // Someone adds a profile meanwhile, and a section we never read.
    WriteBytes(path(), "[Nembra_2\\Profile]\nName(0)=a\nName(1)=theirs\n[Other]\nk=2\n");
    ASSERT_TRUE(store.flush(nullptr));
    EXPECT_EQ(ReadBytes(path()), QByteArray("[Other]\nk=2\n\n[Nembra_2\\Profile]\nName(0)=b\n"));

    // A section that was missing at start but appeared since is deleted all the same.
    EXPECT_FALSE(store.deleteSection(kApp, QStringLiteral("Late")));
    WriteBytes(path(), "[Late]\nx=1\n[Other]\nk=2\n");
    ASSERT_TRUE(store.flush(nullptr));
    EXPECT_EQ(ReadBytes(path()), QByteArray("[Other]\nk=2\n"));
}

struct UnreadableCase {
    const char* name;
    std::function<void(const QString&)> make;
    bool skipAsRoot;
};
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableStore : public SharedStoreTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableStore, IsAnErrorAndIsNeverReplaced)
{
    const UnreadableCase& c = GetParam();
    if (c.skipAsRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    QTemporaryDir folder;
    QString storeFolder = folder.path();
    if (std::string_view(c.name).starts_with("behind")) {
        WriteBytes(folder.path() + QStringLiteral("/file"), "x");
        storeFolder += QStringLiteral("/file");
    }
    IniSettingsStore s(files, storeFolder);
    c.make(s.filePath(kApp));
    const QFileInfo before(s.filePath(kApp));

    EXPECT_EQ(s.value(kApp, QStringLiteral("A"), QStringLiteral("x")), std::nullopt);
    EXPECT_FALSE(s.readError(kApp).isEmpty());
    s.setValue(kApp, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
    QString reason;
    EXPECT_FALSE(s.flush(&reason));
    EXPECT_FALSE(reason.isEmpty());
    const QFileInfo after(s.filePath(kApp));
    EXPECT_EQ(after.isDir(), before.isDir());
    EXPECT_EQ(after.isSymLink(), before.isSymLink());
    EXPECT_EQ(after.size(), before.size());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnreadableStore,
    ::testing::Values(
        UnreadableCase{"folder", [](const QString& p) { QDir().mkpath(p); }, false},
        UnreadableCase{"fifo", [](const QString& p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); }, false},
        UnreadableCase{"link_to_an_endless_device", [](const QString& p) { QFile::link(QStringLiteral("/dev/zero"), p); },
                       false},
        UnreadableCase{"no_read_permission",
                       [](const QString& p) {
                           WriteBytes(p, "[A]\nx=1\n");
                           QFile::setPermissions(p, QFile::WriteOwner);
                       },
                       true},
        UnreadableCase{"behind_a_file_where_a_folder_should_be", [](const QString&) {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedStoreTest, FullDiskKeepsTheOldFileAndSaysSo)
{
    test::SmallDisk disk;
    if (!disk.ready())
        GTEST_SKIP() << disk.reason().toStdString();
    IniSettingsStore small(files, disk.path());
    const QByteArray old = "[Nembra_2\\General]\nShowTrayIcon=False\n";
    WriteBytes(small.filePath(kApp), old);
    small.setValue(kApp, QStringLiteral("Nembra_2\\General"), QStringLiteral("ShowTrayIcon"), QStringLiteral("True"));
    small.setValue(kApp, QStringLiteral("Nembra_2\\General"), QStringLiteral("Big"), QString(100000, u'x'));
    disk.fill();

    QString reason;
    EXPECT_FALSE(small.flush(&reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("space"))) << reason.toStdString();
    EXPECT_EQ(ReadBytes(small.filePath(kApp)), old);
    const QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter(QStringLiteral(".tmp-")), QStringList{});
}

TEST_F(SharedStoreTest, StaleTemporaryGoesAtTheNextSave)
{
    WriteBytes(path(), "[A]\nx=1\n");
    const QString stale = LocalFileSystem::TemporaryPrefix(path()) + QStringLiteral("Xy12Zq");
    WriteBytes(stale, "[A]\nx=half");
    const QString unrelated = dir.path() + QStringLiteral("/.other.ini.tmp-Xy12Zq");
    WriteBytes(unrelated, "keep");
    store.setValue(kApp, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
    ASSERT_TRUE(store.flush(nullptr));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(unrelated));
    EXPECT_EQ(ReadBytes(path()), QByteArray("[A]\nx=2\n"));
}

TEST_F(SharedStoreTest, LockHeldElsewhereBoundsTheWaitAndKeepsTheChanges)
{
    WriteBytes(path(), "[A]\nx=1\n");
    store.lockWait = std::chrono::milliseconds(50);
    store.setValue(kApp, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
    {
        LocalFileSystem other;
        const auto held = other.lockFile(store.lockPath(kApp), std::chrono::milliseconds(0), nullptr);
        ASSERT_TRUE(held);
        QString reason;
        EXPECT_FALSE(store.flush(&reason));
        EXPECT_TRUE(reason.contains(QStringLiteral("another program"))) << reason.toStdString();
        EXPECT_EQ(ReadBytes(path()), QByteArray("[A]\nx=1\n"));
    }
    ASSERT_TRUE(store.flush(nullptr));
    EXPECT_EQ(ReadBytes(path()), QByteArray("[A]\nx=2\n"));
}

TEST_F(SharedStoreTest, ValuesKeepTheirBytes)
{
    // A path with a Latin-1 byte and a Shift-JIS name: neither is UTF-8.
    const QByteArray text = "\xEF\xBB\xBF[Nembra_2\\Hotkeys]\r\nAppPath(0)=/opt/caf\xE9/run\r\n"
                            "[Nembra_2\\Profile]\r\nName(1)=\x90\xDD\x92\xE8 1\r\nName(2)=\xE8\xA8\xAD\xE5\xAE\x9A\r\n";
    WriteBytes(path(), text);
    const QString hotkeys = QStringLiteral("Nembra_2\\Hotkeys");
    const QString profile = QStringLiteral("Nembra_2\\Profile");
    const QString appPath = store.value(kApp, hotkeys, QStringLiteral("AppPath(0)")).value();
    const QString name1 = store.value(kApp, profile, QStringLiteral("Name(1)")).value();
    const QString name2 = store.value(kApp, profile, QStringLiteral("Name(2)")).value();
    EXPECT_EQ(name2, QStringLiteral("設定"));
    EXPECT_FALSE(appPath.contains(QChar::ReplacementCharacter));
    store.setValue(kApp, hotkeys, QStringLiteral("AppPath(0)"), appPath);
    store.deleteSection(kApp, profile);
    store.setValue(kApp, profile, QStringLiteral("Name(1)"), name1);
    store.setValue(kApp, profile, QStringLiteral("Name(2)"), name2);
    ASSERT_TRUE(store.flush(nullptr));
    EXPECT_EQ(ReadBytes(path()), "\xEF\xBB\xBF[Nembra_2\\Hotkeys]\r\nAppPath(0)=/opt/caf\xE9/run\r\n\r\n"
                                 "[Nembra_2\\Profile]\r\nName(1)=\x90\xDD\x92\xE8 1\r\nName(2)=\xE8\xA8\xAD\xE5\xAE\x9A\r\n");
}

TEST(IniSettingsStoreText, AnyBytesComeBackAndUtf8ReadsAsText)
{
    const std::string samples[] = {"", "plain", "日本語", "caf\xE9", "\xFF\xFE", "\xE8\xA8", "\xED\xA0\x80",
                                   "\xF4\x90\x80\x80", "\xC0\xAF", "a\xE9\xE8\xA8\xAD", std::string("\0x", 2), "😀"};
    for (const std::string& s : samples)
        EXPECT_EQ(IniSettingsStore::EncodeText(IniSettingsStore::DecodeText(s)), s) << s;
    EXPECT_EQ(IniSettingsStore::DecodeText("日本語 😀"), QStringLiteral("日本語 😀"));
    for (uint32_t seed = 1; seed < 500; ++seed) {
        std::string bytes;
        for (uint32_t x = seed; bytes.size() < 24; x = x * 1103515245u + 12345u)
            bytes += char(x >> 16);
        ASSERT_EQ(IniSettingsStore::EncodeText(IniSettingsStore::DecodeText(bytes)), bytes);
    }
}

TEST_F(SharedStoreTest, TenThousandProfilesLoadAndSave)
{
    // Linear work: the whole load and save of this file takes a few tens of milliseconds.
    const QString profile = QStringLiteral("Nembra_2\\Profile");
    QByteArray text = "[Nembra_2\\Profile]\n";
    for (int i = 0; i <= 10000; ++i)
        text += "Name(" + QByteArray::number(i) + ")=p" + QByteArray::number(i) + "\nMinFreq(" + QByteArray::number(i)
            + ")=0\nMaxFreq(" + QByteArray::number(i) + ")=3\n";
    WriteBytes(path(), text);
    QElapsedTimer timer;
    timer.start();
    int loaded = 0;
    while (store.value(kApp, profile, QStringLiteral("Name(%1)").arg(loaded)))
        ++loaded;
    EXPECT_EQ(loaded, 10001);
    store.deleteSection(kApp, profile);
    for (int i = 0; i < loaded; ++i) {
        store.setValue(kApp, profile, QStringLiteral("Name(%1)").arg(i), QStringLiteral("p%1").arg(i));
        store.setValue(kApp, profile, QStringLiteral("MinFreq(%1)").arg(i), QStringLiteral("0"));
        store.setValue(kApp, profile, QStringLiteral("MaxFreq(%1)").arg(i), QStringLiteral("3"));
    }
    ASSERT_TRUE(store.flush(nullptr));
    std::printf("10,000 profiles: load and save in %lld ms\n", static_cast<long long>(timer.elapsed()));
    EXPECT_EQ(ReadBytes(path()), text);
}

} // namespace
} // namespace nembra
