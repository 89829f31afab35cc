/*
 * Tests the store that keeps one ini file per application name. A store reads the file at first
 * use, holds on to what it read, and collects changes until flush(), which takes a lock, looks at
 * the file as it is now, puts in only what this run changed and replaces the file whole. So the
 * usual course of a test is read, edit behind the store's back, set, flush, then compare bytes.
 * Other tests make the read, the lock or the write fail and check that the file stays and the
 * changes wait for the next try. Memory files serve the simple cases, real folders the rest.
 */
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
    // A missing file is no error: the key just has no value.
    EXPECT_EQ(store.value(QStringLiteral("Sorvel Components"), QStringLiteral("S"), QStringLiteral("k")), std::nullopt);
    store.setValue(QStringLiteral("Sorvel Components"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    // setValue() only notes the change; the file appears with the flush.
    EXPECT_TRUE(files.files.empty());
    EXPECT_TRUE(store.flush(nullptr));
    // The application name, spaces and all, becomes the name of the file.
    EXPECT_EQ(files.files.at(QStringLiteral("/cfg/Sorvel Components.ini")), QByteArray("[S]\nk=v\n"));
    EXPECT_TRUE(store.flush(nullptr));
    EXPECT_EQ(files.atomicWrites, 1); // nothing changed, nothing written
}

TEST(IniSettingsStore, FailedFlushKeepsTheChangesForTheNextTry)
{
    test::MemoryFileSystem files;
    // Makes the write fail while reading still works as for a missing file.
    files.readOnly << QStringLiteral("/cfg");
    IniSettingsStore store(files, QStringLiteral("/cfg"));
    store.setValue(QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    QString reason;
    EXPECT_FALSE(store.flush(&reason));
    EXPECT_FALSE(reason.isEmpty());
    files.readOnly.clear();
    // No value is set again in between, so what is written here must be the change kept from the
    // failed try.
    EXPECT_TRUE(store.flush(nullptr));
    EXPECT_EQ(files.files.at(QStringLiteral("/cfg/A.ini")), QByteArray("[S]\nk=v\n"));
}

TEST(IniSettingsStore, RealFileIsReplacedWholeAndCreatesTheFolder)
{
    QTemporaryDir dir;
    LocalFileSystem files;
    // Neither new nor config exists, so the flush has to create two levels.
    const QString folder = dir.path() + QStringLiteral("/new/config");
    {
        // The store ends with this block, so the file is looked at as a later program would find
        // it.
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
    // The inner folder is still there, so nothing was cleared away to make room for the file.
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/Blocked.ini/inside")).isDir());
}

const QString kApp = QStringLiteral("Sorvel Components");

// An unreadable file gives a marker text and not an empty array, which a comparison could take for
// an empty file.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ASSERT macros return without a value, so this has to be a void function. A failure in it is
// recorded but does not stop the calling test.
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
    // Built from the folder and the file system, so it has to be declared after both.
    IniSettingsStore store{files, dir.path()};
};

TEST_F(SharedStoreTest, AnotherWritersChangesSurviveAndThisRunsWritesWin)
{
    WriteBytes(path(), "[Nembra_2\\General]\nShowTrayIcon=True\nUseSSTP=True\nShowLog=True\n");
    const QString general = QStringLiteral("Nembra_2\\General");
    // This first read fixes what the run takes as the old values. Without it the sets below would
    // be measured against the edited file.
    EXPECT_EQ(store.value(kApp, general, QStringLiteral("UseSSTP")), QStringLiteral("True"));

    // While we run, someone else edits the file.
    WriteBytes(path(), "; edited by hand\n[Nembra_2\\General]\nShowTrayIcon=True\nUseSSTP=False\nShowLog=False\nExtra=1\n"
                       "[Nembra_2\\Hotkeys]\nAppPath(0)=/usr/bin/true\n");
    store.setValue(kApp, general, QStringLiteral("ShowTrayIcon"), QStringLiteral("False")); // a change of ours
    store.setValue(kApp, general, QStringLiteral("UseSSTP"), QStringLiteral("True"));       // what it was: none
    store.setValue(kApp, general, QStringLiteral("ShowLog"), QStringLiteral("False"));
    store.setValue(kApp, general, QStringLiteral("ShowLog"), QStringLiteral("True")); // and back again: none
    ASSERT_TRUE(store.flush(nullptr));
    // Only ShowTrayIcon differs from what was read, True to False, so only that line is ours.
    // UseSSTP and ShowLog ended at the value they were read with and keep the other writer's
    // False. His comment, his extra key and his new section stay too.
    EXPECT_EQ(ReadBytes(path()), QByteArray("; edited by hand\n[Nembra_2\\General]\nShowTrayIcon=False\nUseSSTP=False\n"
                                            "ShowLog=False\nExtra=1\n[Nembra_2\\Hotkeys]\nAppPath(0)=/usr/bin/true\n"));
    // After the flush the store reads what the file now holds.
    EXPECT_EQ(store.value(kApp, general, QStringLiteral("UseSSTP")), QStringLiteral("False"));
}

TEST_F(SharedStoreTest, DeletedAndRewrittenSectionHoldsExactlyThisRunsKeys)
{
    WriteBytes(path(), "[Nembra_2\\Profile]\nName(0)=a\n[Other]\nk=1\n");
    const QString profile = QStringLiteral("Nembra_2\\Profile");
    EXPECT_EQ(store.value(kApp, profile, QStringLiteral("Name(0)")), QStringLiteral("a"));
    EXPECT_TRUE(store.deleteSection(kApp, profile));
    // The b differs from the a that was read, so the section counts as changed and will be written
    // whole.
    store.setValue(kApp, profile, QStringLiteral("Name(0)"), QStringLiteral("b"));
    // Someone adds a profile meanwhile, and a section we never read.
    WriteBytes(path(), "[Nembra_2\\Profile]\nName(0)=a\nName(1)=theirs\n[Other]\nk=2\n");
    ASSERT_TRUE(store.flush(nullptr));
    // The other writer's Name(1) is gone because this run deleted the section and wrote it anew.
    // His k=2 stays because this run did not touch [Other]. The new section goes to the end, after
    // a blank line.
    EXPECT_EQ(ReadBytes(path()), QByteArray("[Other]\nk=2\n\n[Nembra_2\\Profile]\nName(0)=b\n"));

    // A section that was missing at start and that this run did not write is someone else's.
    EXPECT_FALSE(store.deleteSection(kApp, QStringLiteral("Late")));
    WriteBytes(path(), "[Late]\nx=1\n[Other]\nk=2\n");
    ASSERT_TRUE(store.flush(nullptr));
    // The profile section is not put back either: it was saved by the flush before and nothing is
    // pending any more.
    EXPECT_EQ(ReadBytes(path()), QByteArray("[Late]\nx=1\n[Other]\nk=2\n"));
}

// A section deleted and written again as it was read is no change: whatever is in it now, comments,
// keys this run never read and others' edits of the keys it did, stays.
TEST_F(SharedStoreTest, SectionRewrittenAsItWasKeepsTheFilesText)
{
    WriteBytes(path(), "[Nembra_2\\Profile]\nName(0)=a\nMinFreq(0)=1\n");
    const QString profile = QStringLiteral("Nembra_2\\Profile");
    const QString name = store.value(kApp, profile, QStringLiteral("Name(0)")).value();
    const QString min = store.value(kApp, profile, QStringLiteral("MinFreq(0)")).value();
    // Reading a key that is absent must not count as a claim on it; someone else adds Name(1)
    // below.
    EXPECT_EQ(store.value(kApp, profile, QStringLiteral("Name(1)")), std::nullopt);
    // Differs from what was read by a comment, a changed MinFreq(0) and two new keys.
    const QByteArray edited = "[Nembra_2\\Profile]\n; my fastest\nName(0)=a\nMinFreq(0)=3\nName(1)=b\nNote=x\n";
    WriteBytes(path(), edited);
    // Delete and write again is how a whole list is saved. With the values just read it adds up to
    // no change, so MinFreq(0) keeps the other writer's 3 and is not set back to 1.
    store.deleteSection(kApp, profile);
    store.setValue(kApp, profile, QStringLiteral("Name(0)"), name);
    store.setValue(kApp, profile, QStringLiteral("MinFreq(0)"), min);
    ASSERT_TRUE(store.flush(nullptr));
    EXPECT_EQ(ReadBytes(path()), edited);
}

TEST_F(SharedStoreTest, StoreThatCannotBeReadIsAnErrorAndIsNeverReplaced)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        bool skipAsRoot;
    };
    // Opening a fifo for reading would block until a writer came, and the endless device would be
    // read without end, so the store has to see what it is dealing with before it reads.
    const Case cases[] = {
        {"folder", [](const QString& p) { QDir().mkpath(p); }, false},
        {"fifo", [](const QString& p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); }, false},
        {"link to an endless device", [](const QString& p) { QFile::link(QStringLiteral("/dev/zero"), p); }, false},
        {"no read permission",
         [](const QString& p) {
             WriteBytes(p, "[A]\nx=1\n");
             QFile::setPermissions(p, QFile::WriteOwner);
         },
         true},
        {"behind a file where a folder should be", [](const QString&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Root passes over permission bits, so the file would be read and the case would test
        // nothing.
        if (c.skipAsRoot && ::geteuid() == 0) {
            std::printf("skipped case \"%s\": root reads any file\n", c.name);
            continue;
        }
        QTemporaryDir folder;
        QString storeFolder = folder.path();
        // The set-up hangs on the start of the case's name: the store folder is put below a
        // regular file, which is a path that cannot be reached and not merely a missing file.
        if (std::string_view(c.name).starts_with("behind")) {
            WriteBytes(folder.path() + QStringLiteral("/file"), "x");
            storeFolder += QStringLiteral("/file");
        }
        IniSettingsStore s(files, storeFolder);
        c.make(s.filePath(kApp));
        const QFileInfo before(s.filePath(kApp));

        // Looks the same as a missing key, so readError() is what tells the two apart.
        EXPECT_EQ(s.value(kApp, QStringLiteral("A"), QStringLiteral("x")), std::nullopt);
        EXPECT_FALSE(s.readError(kApp).isEmpty());
        s.setValue(kApp, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
        QString reason;
        // With the old content unknown, writing the change would throw that content away, so the
        // flush has to refuse.
        EXPECT_FALSE(s.flush(&reason));
        EXPECT_FALSE(reason.isEmpty());
        const QFileInfo after(s.filePath(kApp));
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());
    }
}

TEST_F(SharedStoreTest, FullDiskKeepsTheOldFileAndSaysSo)
{
    test::SmallDisk disk;
    if (!disk.ready())
        GTEST_SKIP() << disk.reason().toStdString();
    IniSettingsStore small(files, disk.path());
    const QByteArray old = "[Nembra_2\\General]\nShowTrayIcon=False\n";
    // Written before the disk is filled, so there is an old file to lose.
    WriteBytes(small.filePath(kApp), old);
    small.setValue(kApp, QStringLiteral("Nembra_2\\General"), QStringLiteral("ShowTrayIcon"), QStringLiteral("True"));
    // Makes the new file far larger than the old one, which a full disk cannot take.
    small.setValue(kApp, QStringLiteral("Nembra_2\\General"), QStringLiteral("Big"), QString(100000, u'x'));
    disk.fill();

    QString reason;
    EXPECT_FALSE(small.flush(&reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("space"))) << reason.toStdString();
    EXPECT_EQ(ReadBytes(small.filePath(kApp)), old);
    // Temporary names start with a dot, so hidden files must be listed for the check to see one
    // left behind.
    const QStringList left = QDir(disk.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter(QStringLiteral(".tmp-")), QStringList{});
}

TEST_F(SharedStoreTest, StaleTemporaryGoesAtTheNextSave)
{
    WriteBytes(path(), "[A]\nx=1\n");
    // The shape a killed save leaves behind: the prefix for this file plus six characters.
    const QString stale = LocalFileSystem::TemporaryPrefix(path()) + QStringLiteral("Xy12Zq");
    WriteBytes(stale, "[A]\nx=half");
    // Has the right shape but belongs to another ini file in the same folder, so it is not this
    // store's to remove.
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
    // Keeps the flush that has to fail short; it waits this long for the lock before it gives up.
    store.lockWait = std::chrono::milliseconds(50);
    store.setValue(kApp, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2"));
    {
        LocalFileSystem other;
        // A second file system object plays the other program. Zero means that it does not wait,
        // and the lock is held until held goes out of scope with the block.
        const auto held = other.lockFile(store.lockPath(kApp), std::chrono::milliseconds(0), nullptr);
        ASSERT_TRUE(held);
        QString reason;
        EXPECT_FALSE(store.flush(&reason));
        EXPECT_TRUE(reason.contains(QStringLiteral("another program"))) << reason.toStdString();
        EXPECT_EQ(ReadBytes(path()), QByteArray("[A]\nx=1\n"));
    }
    // The lock is free again and the change is still pending, so it is saved without being set
    // anew.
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
    // Valid UTF-8 is read as real text, while the two other values hold bytes that are not.
    EXPECT_EQ(name2, QStringLiteral("設定"));
    // A replacement character would mean that the byte was lost for good and could not be written
    // back.
    EXPECT_FALSE(appPath.contains(QChar::ReplacementCharacter));
    // Equal to what was read, so the line stays as it is in the file.
    store.setValue(kApp, hotkeys, QStringLiteral("AppPath(0)"), appPath);
    store.deleteSection(kApp, profile);
    store.setValue(kApp, profile, QStringLiteral("Name(1)"), name1);
    store.setValue(kApp, profile, QStringLiteral("Name(2)"), name2);
    // A new profile: the section is written again, with the old names' bytes.
    store.setValue(kApp, profile, QStringLiteral("Name(3)"), QStringLiteral("x"));
    ASSERT_TRUE(store.flush(nullptr));
    // Name(1) comes back in its old bytes although it went through a QString and was written
    // afresh. The new line ends in \r\n like the rest of the file.
    EXPECT_EQ(ReadBytes(path()), "\xEF\xBB\xBF[Nembra_2\\Hotkeys]\r\nAppPath(0)=/opt/caf\xE9/run\r\n\r\n"
                                 "[Nembra_2\\Profile]\r\nName(1)=\x90\xDD\x92\xE8 1\r\nName(2)=\xE8\xA8\xAD\xE5\xAE\x9A\r\n"
                                 "Name(3)=x\r\n");
}

// Run as root, a store that is a link is followed only where the link and its target are root's;
// a link another user planted, or one to another user's file, is an unreadable store, left as it
// is with its target, and so are temporaries beside the target.
TEST_F(SharedStoreTest, LinkIsFollowedOnlyWhereItAndItsTargetAreTheUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    // Stands for another user; what counts is that it is not 0.
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* name;
        uid_t linkOwner;
        uid_t targetOwner;
        bool followed;
    };
    const Case cases[] = {
        {"both mine", 0, 0, true},
        {"to another user's file", 0, kOther, false},
        {"planted by another user", kOther, 0, false},
        {"another user's link to their file", kOther, kOther, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.path() + QStringLiteral("/passwd");
        // Not an ini file at all. Where the link is followed, the text stays as it is and the
        // section is added below it.
        const QByteArray held = "root:x:0:0::/root:/bin/sh\n";
        WriteBytes(target, held);
        const QString theirTemporary = LocalFileSystem::TemporaryPrefix(target) + QStringLiteral("Ab12Cd");
        WriteBytes(theirTemporary, "theirs");
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), c.targetOwner, c.targetOwner), 0);
        QTemporaryDir home;
        IniSettingsStore s(files, home.path());
        const QString link = s.filePath(kApp);
        ASSERT_TRUE(QFile::link(target, link));
        // lchown() changes the link itself; chown() would go through it and change the target's
        // owner.
        ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), c.linkOwner, c.linkOwner), 0);

        // The value does not matter here; the call makes the store read, which sets the error
        // looked at next.
        s.value(kApp, QStringLiteral("A"), QStringLiteral("x"));
        EXPECT_EQ(s.readError(kApp).isEmpty(), c.followed) << s.readError(kApp).toStdString();
        s.setValue(kApp, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1"));
        // A store that could not be read is not written either, so both answers follow the same
        // column.
        EXPECT_EQ(s.flush(nullptr), c.followed);

        // A save through the link must change the target and leave the link in place, not put a
        // plain file where it was.
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(ReadBytes(target), c.followed ? held + "\n[A]\nx=1\n" : held);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        // Also holds after a save: the target must not change hands when its content is replaced.
        EXPECT_EQ(st.st_uid, c.targetOwner);
        EXPECT_TRUE(QFileInfo::exists(theirTemporary)); // not in the store's own folder
    }
}

// A save killed halfway leaves its temporary; the next start removes it, and nothing else: only
// the program's own naming, a regular file of this user, in the store's own folder.
TEST_F(SharedStoreTest, StaleTemporaryGoesAtTheStart)
{
    WriteBytes(path(), "[A]\nx=1\n");
    const QString prefix = LocalFileSystem::TemporaryPrefix(path());
    const QString stale = prefix + QStringLiteral("Xy12Zq");
    WriteBytes(stale, "[A]\nx=ha");
    // Near misses: mine is too short, .bak makes the name too long, Xy1-Zq has a dash among its
    // six characters, and the last name lacks the leading dot.
    const QStringList kept = {prefix + QStringLiteral("mine"), prefix + QStringLiteral("Xy12Zq.bak"),
                              prefix + QStringLiteral("Xy1-Zq"), dir.path() + QStringLiteral("/Sorvel Components.ini.tmp-Xy12Zq")};
    for (const QString& name : kept)
        WriteBytes(name, "keep");
    // The name fits, but it is a link, and one whose target does not exist.
    const QString linked = prefix + QStringLiteral("Link01");
    ASSERT_TRUE(QFile::link(dir.path() + QStringLiteral("/elsewhere"), linked));
    QStringList expected = kept;
    expected << linked;
    // Giving a file to another user takes root, so this case is added only there. The name fits;
    // the owner alone must save it.
    if (::geteuid() == 0) {
        const QString theirs = prefix + QStringLiteral("Their1");
        WriteBytes(theirs, "keep");
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        expected << theirs;
    }

    // The first read is the start that the clean-up belongs to; nothing is set or flushed here.
    EXPECT_EQ(store.value(kApp, QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_FALSE(QFileInfo::exists(stale));
    // exists() follows a link and is false for one that leads nowhere, so the link is asked for
    // first.
    for (const QString& name : expected)
        EXPECT_TRUE(QFileInfo(name).isSymLink() || QFileInfo::exists(name)) << name.toStdString();
}

TEST_F(SharedStoreTest, StaleTemporaryStaysWhileAnotherCopySaves)
{
    WriteBytes(path(), "[A]\nx=1\n");
    // Looks just like one left by a killed save. Only the lock below shows that its writer is
    // still at work.
    const QString saving = LocalFileSystem::TemporaryPrefix(path()) + QStringLiteral("Xy12Zq");
    WriteBytes(saving, "[A]\nx=2");
    LocalFileSystem other;
    const auto held = other.lockFile(store.lockPath(kApp), std::chrono::milliseconds(0), nullptr);
    ASSERT_TRUE(held);
    // Reading does not need the lock; a held one merely keeps the clean-up from running.
    EXPECT_EQ(store.value(kApp, QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo::exists(saving));
}

// The save keeps to the bound the start enforces on reading; a store that would outgrow it is
// refused with the error and the file on disk stays.
TEST_F(SharedStoreTest, SaveStaysWithinTheBoundItReadsWith)
{
    const QByteArray head = "[A]\nx=1\n[Big]\nv=";
    const QByteArray tail = "\n";
    // Fills the file to 16 bytes below the bound, head and tail counted in.
    QByteArray old = head + QByteArray(IniSettingsStore::kMaxFileBytes - head.size() - tail.size() - 16, 'x') + tail;
    WriteBytes(path(), old);
    ASSERT_EQ(store.value(kApp, QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("1"));

    store.setValue(kApp, QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("1234567890123456")); // 15 bytes more
    ASSERT_TRUE(store.flush(nullptr));
    // One character became sixteen, so 15 of the 16 free bytes are used and one is left.
    EXPECT_EQ(QFileInfo(path()).size(), IniSettingsStore::kMaxFileBytes - 1);

    // The line y=2 with its end needs 4 bytes, and one is free.
    store.setValue(kApp, QStringLiteral("A"), QStringLiteral("y"), QStringLiteral("2"));
    QString reason;
    EXPECT_FALSE(store.flush(&reason));
    EXPECT_TRUE(reason.contains(path())) << reason.toStdString();
    // Still the size of the save before, so the refused change left no trace in the file.
    EXPECT_EQ(QFileInfo(path()).size(), IniSettingsStore::kMaxFileBytes - 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp-")), QStringList{});
    // What was saved is what the next start can read.
    IniSettingsStore next(files, dir.path());
    EXPECT_EQ(next.value(kApp, QStringLiteral("A"), QStringLiteral("x")), QStringLiteral("1234567890123456"));
    EXPECT_TRUE(next.readError(kApp).isEmpty());
}

TEST(IniSettingsStoreText, AnyBytesComeBackAndUtf8ReadsAsText)
{
    // Among them are ways in which bytes fail as UTF-8: a sequence cut short, an encoded
    // surrogate, a code point past the last one and an overlong form. The zero byte needs the
    // explicit length, or the string would end before it.
    const std::string samples[] = {"", "plain", "日本語", "caf\xE9", "\xFF\xFE", "\xE8\xA8", "\xED\xA0\x80",
                                   "\xF4\x90\x80\x80", "\xC0\xAF", "a\xE9\xE8\xA8\xAD", std::string("\0x", 2), "😀"};
    for (const std::string& s : samples)
        EXPECT_EQ(IniSettingsStore::EncodeText(IniSettingsStore::DecodeText(s)), s) << s;
    // Reading each byte as one character would pass the round trip above, but not this.
    EXPECT_EQ(IniSettingsStore::DecodeText("日本語 😀"), QStringLiteral("日本語 😀"));
    for (uint32_t seed = 1; seed < 500; ++seed) {
        std::string bytes;
        // 24 bytes for a seed, taken from bits 16 to 23 of each state. Unsigned overflow wraps, so
        // each run tests the same bytes.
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
    // Counts to 10000 inclusive, which makes 10001 profiles.
    for (int i = 0; i <= 10000; ++i)
        text += "Name(" + QByteArray::number(i) + ")=p" + QByteArray::number(i) + "\nMinFreq(" + QByteArray::number(i)
            + ")=0\nMaxFreq(" + QByteArray::number(i) + ")=3\n";
    WriteBytes(path(), text);
    QElapsedTimer timer;
    timer.start();
    int loaded = 0;
    // Ends at the first number without a name, so each profile costs a lookup and a slow one would
    // show here.
    while (store.value(kApp, profile, QStringLiteral("Name(%1)").arg(loaded)))
        ++loaded;
    EXPECT_EQ(loaded, 10001);
    store.deleteSection(kApp, profile);
    // The same values go back in the same order as they were read, so the section counts as
    // unchanged.
    for (int i = 0; i < loaded; ++i) {
        store.setValue(kApp, profile, QStringLiteral("Name(%1)").arg(i), QStringLiteral("p%1").arg(i));
        store.setValue(kApp, profile, QStringLiteral("MinFreq(%1)").arg(i), QStringLiteral("0"));
        store.setValue(kApp, profile, QStringLiteral("MaxFreq(%1)").arg(i), QStringLiteral("3"));
    }
    ASSERT_TRUE(store.flush(nullptr));
    // The time is printed and not checked, so a slow machine does not fail the test.
    std::printf("10,000 profiles: load and save in %lld ms\n", static_cast<long long>(timer.elapsed()));
    // Must match the first file byte for byte, order of the keys included.
    EXPECT_EQ(ReadBytes(path()), text);
}

} // namespace
} // namespace nembra
