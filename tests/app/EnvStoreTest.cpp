/*
 * Checks how settings, profiles and hotkeys travel between the INI store and an AppContext, mostly
 * on a TestPlatform that keeps files and messages in memory. InitBuildInfo has to run before
 * LoadEnv, which compares the stored version with the build's, fills the context and sets
 * SettingsLoaded. SaveEnv then merges what the run changed into the file as it stands at that
 * moment. A bad value or an unusable store ends the program, which ExpectProcessEnd catches so
 * that the message, the log and the untouched store can be examined.
 */
#include "app/EnvStore.h"

#include "TestPlatform.h"
#include "core/BuildInfo.h"
#include "core/StoreValues.h"
#include "error/ProgramError.h"

#include "platform/linux/LocalFileSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace nembra {
namespace {

using test::ExpectProcessEnd;
using test::TestPlatform;

class EnvStoreTest : public ::testing::Test {
protected:
    void SetUp() override { InitBuildInfo(ctx); }
    // Declared before ctx because members are initialised in this order and ctx is built from
    // tp.platform().
    TestPlatform tp;
    AppContext ctx{tp.platform()};
};

TEST_F(EnvStoreTest, EmptyStoreGivesTheDefaults)
{
    LoadEnv(ctx);
    const EnvSettings& e = ctx.env;
    EXPECT_TRUE(e.ShowTrayIcon);
    EXPECT_FALSE(e.EnableDebugInterface);
    EXPECT_TRUE(e.ShowTopMost);
    EXPECT_EQ(e.Position, 0);
    EXPECT_EQ(e.LayerAlpha, 75);
    EXPECT_TRUE(e.DrawLayered);
    EXPECT_TRUE(e.ShowLongRunInfo);
    EXPECT_TRUE(e.UseSSTP);
    EXPECT_TRUE(e.SendToAllServer);
    EXPECT_TRUE(e.TryDirectSSTP);
    EXPECT_TRUE(e.UseHotkeys);
    EXPECT_EQ(e.UseDefault, (std::vector<bool>{true, true}));
    EXPECT_EQ(e.ProfileSetting, (std::vector<int16_t>{2, 1}));
    EXPECT_TRUE(ctx.SettingsLoaded);
    // A missing store is a normal first start: the defaults apply and the program is not ended.
    EXPECT_TRUE(tp.process.ends.empty());
}

TEST_F(EnvStoreTest, StoredValuesAreRead)
{
    // Booleans are read from numbers as well as words, in any letter case: 0 is false, and -1 is
    // true like any TRUE.
    tp.setStoreText(QStringLiteral("[Nembra_2\\General]\nShowTrayIcon=0\nEnableDebugInterface=TRUE\nUseSSTP=false\n"
                                   "[Nembra_2\\Indicator]\nPosition=3\nLayerAlpha=75.5\nShowTopMost=-1\nDrawLayered=False\n"));
    LoadEnv(ctx);
    EXPECT_FALSE(ctx.env.ShowTrayIcon);
    EXPECT_TRUE(ctx.env.EnableDebugInterface);
    EXPECT_FALSE(ctx.env.UseSSTP);
    EXPECT_EQ(ctx.env.Position, 3);
    // 75.5 is rounded to a whole number, not refused. Both half-up and half-to-even rounding give
    // 76, so this value does not settle which one applies.
    EXPECT_EQ(ctx.env.LayerAlpha, 76);
    EXPECT_TRUE(ctx.env.ShowTopMost);
    EXPECT_FALSE(ctx.env.DrawLayered);
}

TEST_F(EnvStoreTest, PlatformWithoutLayeredWindowsForcesOpaque)
{
    tp.os.info = OsVersionInfo{4, 10, 0, 1, {}}; // Windows 98
    // The store asks for a layered window at 40, and the load overrides both values because this
    // platform cannot draw one.
    tp.setStoreText(QStringLiteral("[Nembra_2\\Indicator]\nDrawLayered=True\nLayerAlpha=40\n"));
    LoadEnv(ctx);
    EXPECT_FALSE(ctx.env.DrawLayered);
    EXPECT_EQ(ctx.env.LayerAlpha, 100);
    // The forced values are also saved, so the stored 40 becomes 100 in the file.
    SaveEnv(ctx);
    EXPECT_TRUE(tp.storeText().contains(QStringLiteral("DrawLayered=False")));
    EXPECT_TRUE(tp.storeText().contains(QStringLiteral("LayerAlpha=100")));
}

TEST_F(EnvStoreTest, BadValueEndsTheProgramAndLeavesTheStoreAlone)
{
    // LoadEnv is the only function called here, so a procedure of LoadProfile or LoadHotkeys shows
    // that it runs those loaders and that the message names the one that met the bad value.
    struct Case {
        const char* ini;
        int number;
        const char* procedure;
        const char* where; // after the store's path
    };
    // Text that cannot be read as the wanted type gives 13. Position=40000 does read as a number
    // but is out of range, which gives 6. The last row shows that a long value is cut in the
    // message and ends in an ellipsis.
    const Case cases[] = {
        {"[Nembra_2\\General]\nShowTrayIcon=yes\n", 13, "LoadEnv", "[Nembra_2\\General] ShowTrayIcon=yes"},
        {"[Nembra_2\\Indicator]\nPosition=abc\n", 13, "LoadEnv", "[Nembra_2\\Indicator] Position=abc"},
        {"[Nembra_2\\Indicator]\nPosition=40000\n", 6, "LoadEnv", "[Nembra_2\\Indicator] Position=40000"},
        {"[Nembra_2\\Profile]\nName(0)=a\nMinFreq(0)=low\n", 13, "LoadProfile", "[Nembra_2\\Profile] MinFreq(0)=low"},
        {"[Nembra_2\\Profile]\nUseDefault_AC=maybe\n", 13, "LoadProfile", "[Nembra_2\\Profile] UseDefault_AC=maybe"},
        {"[Nembra_2\\Hotkeys]\nKeyMode(2)=x\n", 13, "LoadHotkeys", "[Nembra_2\\Hotkeys] KeyMode(2)=x"},
        {"[Nembra_2\\Indicator]\nLayerAlpha=abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij\n", 13, "LoadEnv",
         "[Nembra_2\\Indicator] LayerAlpha=abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij\u2026"},
    };
    for (const Case& c : cases) {
        // Each case gets its own platform, so at(0) is this case's first message and the write
        // count starts at zero.
        TestPlatform local;
        AppContext lctx{local.platform()};
        InitBuildInfo(lctx);
        // The extra comment line would expose a save that rebuilt the file from the settings
        // alone.
        const QByteArray original = QByteArray(c.ini) + "; odd but kept\n";
        local.files.files[TestPlatform::storePath()] = original;
        EXPECT_EQ(ExpectProcessEnd([&] { LoadEnv(lctx); }), 1) << c.ini;
        EXPECT_TRUE(local.messages.shown.at(0).text.contains(QStringLiteral("発生プロシージャ: ") + QLatin1String(c.procedure)));
        EXPECT_TRUE(local.messages.shown.at(0).text.contains(QStringLiteral("エラー") + QString::number(c.number) + u':'));
        // The description's own text first, then where the value stands: file, section and key.
        const QString where = ErrorDescription(c.number) + u' ' + TestPlatform::storePath() + QStringLiteral(": ")
            + QString::fromUtf8(c.where);
        EXPECT_TRUE(local.messages.shown.at(0).text.contains(where)) << local.messages.shown.at(0).text.toStdString();
        const auto log = local.files.files.find(QStringLiteral("/opt/nembra/CORE_20261221-090531.log"));
        // Must be ASSERT, because the log entry is dereferenced next.
        ASSERT_NE(log, local.files.files.end());
        EXPECT_TRUE(log->second.contains((TestPlatform::storePath() + QStringLiteral(": ") + QString::fromUtf8(c.where)).toUtf8()))
            << log->second.toStdString();
        // Equal bytes alone would miss a rewrite with the same content, so the write count is
        // checked too. The log exists while that count is zero, so it is not written through the
        // store's whole-file replace.
        EXPECT_EQ(local.files.files.at(TestPlatform::storePath()), original);
        EXPECT_EQ(local.files.atomicWrites, 0); // the store is not written
        EXPECT_EQ(local.files.files.count(QStringLiteral("/opt/nembra/CORE_20261221-090531.log")), 1u);
    }
}

TEST_F(EnvStoreTest, FirstRunRuleComparesVersionsIgnoringCase)
{
    // The first-run dialog is detected through the splash window: LoadEnv hides it while the
    // dialog is up and shows it again afterwards. A Hide event therefore means the dialog came.
    QWidget splash;
    ctx.forms.frmOpening = &splash;
    int hides = 0;
    struct Spy : QObject {
        int* hides;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide)
                ++*hides;
            // Returning false lets the event go on to the splash, so the spy only counts.
            return false;
        }
    } spy;
    spy.hides = &hides;
    splash.installEventFilter(&spy);

    // Any difference brings the dialog, not just an older version: 2.00.0002 is newer than the
    // build and still counts. The quotes in the third row preserve the leading space, which makes
    // that value different from 2.00.0001.
    const std::pair<const char*, bool> cases[] = {{"2.00.0001", false}, {"2.00.0002", true}, {"\" 2.00.0001\"", true}, {"", true}, {"0.03.0313", true}};
    for (const auto& [stored, shown] : cases) {
        TestPlatform local;
        AppContext lctx{local.platform()};
        InitBuildInfo(lctx);
        lctx.forms.frmOpening = &splash;
        splash.show();
        // The counter is shared by all cases, so hides from the previous one have to be cleared
        // before this load.
        hides = 0;
        // An empty entry means no store text at all, as on a machine where the program never ran,
        // and not a key with an empty value.
        if (*stored)
            local.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=") + QLatin1String(stored) + u'\n');
        LoadEnv(lctx);
        EXPECT_EQ(hides > 0, shown) << stored;
        EXPECT_TRUE(splash.isVisible()) << stored;
    }
    // Case differences do not count.
    {
        TestPlatform local;
        local.program.ver.major = 0;
        local.program.ver.minor = 3;
        local.program.ver.revision = 313;
        AppContext lctx{local.platform()};
        InitBuildInfo(lctx);
        // Set after InitBuildInfo so that call cannot replace it. The numeric version fields have
        // no room for the letter suffix, which is the only place where the case can differ.
        lctx.build.VersionString = QStringLiteral("0.03.0313a");
        local.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=0.03.0313A\n"));
        lctx.forms.frmOpening = &splash;
        splash.show();
        hides = 0;
        LoadEnv(lctx);
        EXPECT_EQ(hides, 0);
    }
}

TEST_F(EnvStoreTest, AnEndAskedForBeforeTheFirstRunDialogSkipsIt)
{
    InitBuildInfo(ctx);
    // The store is empty, so without this flag the dialog would be due. The flag skips only the
    // dialog: the settings are still loaded in full.
    ctx.TerminationPending = true; // a signal while start-up was still on its way here
    LoadEnv(ctx);
    EXPECT_TRUE(tp.services.modal.isEmpty());
    EXPECT_TRUE(ctx.SettingsLoaded);
}

TEST_F(EnvStoreTest, SaveWritesEverySettingAndKeepsOtherSections)
{
    tp.setStoreText(QStringLiteral("; written by hand\n[Other App]\nKeep=me\n"));
    LoadEnv(ctx);
    ctx.env.Position = 2;
    ctx.env.UseSSTP = false;
    SaveEnv(ctx);
    const QString text = tp.storeText();
    // Most of these keys were neither in the file nor changed by the run, so a save also fills in
    // missing keys with their current values. Fragments spanning two lines also pin the key
    // directly below its section header.
    for (const char* expected : {"[Installed Version]\nNembra_2=2.00.0001\n", "[Other App]\nKeep=me\n", "; written by hand\n",
                                 "ShowTrayIcon=True\n", "EnableDebugInterface=False\n", "Position=2\n", "ShowTopMost=True\n",
                                 "DrawLayered=True\n", "LayerAlpha=75\n", "ShowLongRunInfo=True\n", "UseSSTP=False\n",
                                 "SendToAllServer=True\n", "TryDirectSSTP=True\n", "[Nembra_2\\Profile]\n",
                                 "[Nembra_2\\Hotkeys]\n", "UseHotkeys=True\n"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    // The count includes LoadEnv, so loading writes nothing and saving collects all its keys into
    // a single write.
    EXPECT_EQ(tp.files.atomicWrites, 1); // one whole-file replace
}

TEST_F(EnvStoreTest, UnwritableStoreIsReported)
{
    LoadEnv(ctx);
    // Made read-only after the load, so that the failure belongs to SaveEnv alone.
    tp.files.readOnly << QStringLiteral("/home/user/.config");
    EXPECT_EQ(ExpectProcessEnd([&] { SaveEnv(ctx); }), 1);
    EXPECT_TRUE(tp.messages.shown.at(0).text.contains(QStringLiteral("発生プロシージャ: SaveEnv")));
    EXPECT_TRUE(tp.messages.shown.at(0).text.contains(QStringLiteral("エラー70")));
}

TEST_F(EnvStoreTest, OddStoreFilesLoad)
{
    // Oddities that must not stop a load: a key before the first section, a repeated key, a line
    // without an equals sign, invalid UTF-8 and a very long line. Of the repeated key False is
    // used, as it stands first.
    QByteArray odd = "ShowTrayIcon=False\n"                       // outside any section
                     "[Nembra_2\\General]\nShowTrayIcon=False\nShowTrayIcon=True\n" // duplicate: first wins
                     "garbage line without equals\n"
                     "\xff\xfe\xc3(invalid=utf8\n"
                     "[Nembra_2\\Indicator]\nPosition=1\n";
    odd += "LongLine=" + QByteArray(200000, 'x') + "\n";
    tp.files.files[TestPlatform::storePath()] = odd;
    LoadEnv(ctx);
    EXPECT_FALSE(ctx.env.ShowTrayIcon);
    EXPECT_EQ(ctx.env.Position, 1);
    SaveEnv(ctx);
    // Lines the parser cannot use are carried through a save instead of being dropped.
    EXPECT_TRUE(tp.storeText().contains(QStringLiteral("garbage line without equals")));
}

TEST_F(EnvStoreTest, StoreThatCannotBeReadEndsInLoadEnvAndStaysAsItIs)
{
    struct Case {
        // More than a label: the checks below pick their expectations by looking for "folder",
        // "link" and "another user" in it, so renaming a case can change what is tested.
        const char* name;
        std::function<void(const QString&)> make;
    };
    // Reading the fifo could wait for a writer, and reading /dev/zero would never end. If the
    // store stopped refusing these, the test might hang instead of failing.
    const Case cases[] = {
        {"folder", [](const QString& p) { QDir().mkpath(p + QStringLiteral("/inside")); }},
        {"fifo", [](const QString& p) { ::mkfifo(QFile::encodeName(p).constData(), 0600); }},
        {"link to an endless device", [](const QString& p) { QFile::link(QStringLiteral("/dev/zero"), p); }},
        // Run as root: written through, such a link would hand another user's file to root.
        {"link to another user's file",
         [](const QString& p) {
             // The target lies one level above the store's folder, so the listing check further
             // down sees the link alone.
             const QString target = QFileInfo(p).path() + QStringLiteral("/../theirs.ini");
             QFile f(target);
             // Inside the lambda a failed ASSERT leaves only the lambda, and the case then goes on
             // with whatever is in place.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("[Theirs]\nk=v\n");
             f.close();
             ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
             QFile::link(target, p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skips just this case with continue, so the others still run for an ordinary user.
        if (std::string_view(c.name).find("another user") != std::string_view::npos && ::geteuid() != 0)
            continue; // only root can give a file away
        QTemporaryDir top;
        const QString folder = top.path() + QStringLiteral("/config");
        QDir().mkpath(folder);
        const QDir dir(folder);
        LocalFileSystem files;
        IniSettingsStore store(files, folder);
        const QString path = store.filePath(kStoreApp);
        c.make(path);
        TestPlatform local;
        Platform platform = local.platform();
        // Only the store works on the real disk. Messages and the program's end still go to the
        // test platform, where they can be checked.
        platform.store = &store;
        AppContext lctx{platform};
        InitBuildInfo(lctx);

        EXPECT_EQ(ExpectProcessEnd([&] { LoadEnv(lctx); }), 1);
        ASSERT_FALSE(local.messages.shown.empty());
        EXPECT_TRUE(local.messages.shown.at(0).text.contains(QStringLiteral("発生プロシージャ: LoadEnv")));
        EXPECT_TRUE(local.messages.shown.at(0).text.contains(QStringLiteral("エラー75: ")));
        EXPECT_TRUE(local.messages.shown.at(0).text.contains(path));
        EXPECT_FALSE(lctx.SettingsLoaded);
        // Even a save asked for afterwards leaves it alone.
        store.setValue(kStoreApp, QStringLiteral("Installed Version"), QStringLiteral("Nembra_2"), QStringLiteral("x"));
        QString reason;
        EXPECT_FALSE(store.flush(&reason));
        const QFileInfo after(path);
        // The entry must still be of its original kind: a save that replaced it with a regular
        // file would fail these two checks.
        EXPECT_EQ(after.isDir(), std::string_view(c.name) == "folder");
        EXPECT_EQ(after.isSymLink(), std::string_view(c.name).starts_with("link"));
        // The folder holds nothing but the entry itself, so no temporary file or copy was left
        // beside it. QDir::System is needed for the fifo to be listed.
        EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QFileInfo(path).fileName()});
        if (std::string_view(c.name).find("another user") != std::string_view::npos) {
            const QString theirs = top.path() + QStringLiteral("/theirs.ini");
            QFile f(theirs);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), QByteArray("[Theirs]\nk=v\n"));
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(theirs).constData(), &st), 0);
            // Content alone would not show whether the file had been replaced by an identical one
            // owned by root, so the owner is checked as well.
            EXPECT_EQ(st.st_uid, 65534u); // still theirs
        }
    }
}

// Edits made by hand (or by a second copy) while the program runs, to keys it owns, are not undone
// at its exit when the run itself changed nothing there.
TEST_F(EnvStoreTest, HandEditsOfOwnedKeysOutliveARunThatChangedNothing)
{
    LoadEnv(ctx); // the first start writes every key
    SaveEnv(ctx);
    // A second platform and context play the next start of the program on the file the first one
    // left.
    TestPlatform second;
    AppContext run{second.platform()};
    InitBuildInfo(run);
    second.files.files[TestPlatform::storePath()] = tp.files.files.at(TestPlatform::storePath());
    // The profile is added before the load, so it is part of what this run read. With profile 0
    // that makes two.
    second.setStoreText(second.storeText().replace(QStringLiteral("[Nembra_2\\Profile]\n"),
                                                   QStringLiteral("[Nembra_2\\Profile]\nName(1)=mine\nMinFreq(1)=0\nMaxFreq(1)=2\n")));
    LoadEnv(run);
    ASSERT_EQ(run.Profiles.size(), 2u);

    QString edited = second.storeText();
    edited.replace(QStringLiteral("ShowTopMost=True"), QStringLiteral("ShowTopMost=False"))
        .replace(QStringLiteral("Position=0"), QStringLiteral("Position=2"))
        .replace(QStringLiteral("Name(1)=mine\nMinFreq(1)=0"), QStringLiteral("Name(1)=renamed\nMinFreq(1)=1"))
        .replace(QStringLiteral("[Nembra_2\\Profile]\n"), QStringLiteral("[Nembra_2\\Profile]\n; kept by hand\n"));
    // QString::replace does nothing when its text is not found, so this guards against a test that
    // edits nothing and passes.
    ASSERT_NE(edited, second.storeText());
    second.setStoreText(edited);
    SaveEnv(run);
    // The run still holds ShowTopMost as true while the file now says False. Since the run did not
    // change the value after loading it, the save leaves the file's False alone. Comparing the
    // whole text also covers the comment and the order of lines.
    EXPECT_EQ(second.storeText(), edited);
}

TEST_F(EnvStoreTest, ExitSaveLandsOnTheFileAsItIsThen)
{
    tp.setStoreText(QStringLiteral("[Nembra_2\\General]\nShowTrayIcon=True\n[Nembra_2\\Profile]\nName(0)=x\nName(1)=mine\n"
                                   "MinFreq(1)=0\nMaxFreq(1)=2\n"));
    LoadEnv(ctx);
    ASSERT_EQ(ctx.Profiles.size(), 2u);
    ctx.env.ShowTrayIcon = false;
    // One change in each section: a single key in General, and one field of one profile.
    ctx.Profiles[1].MaxFreq = 3;
    // The user edits the file while the program runs.
    tp.setStoreText(QStringLiteral("[Nembra_2\\General]\nShowTrayIcon=True\nOwnNote=kept\n[Nembra_2\\Profile]\nName(0)=x\n"
                                   "Name(1)=mine\nName(2)=theirs\n[Their App]\nk=v\n"));
    SaveEnv(ctx);
    const QString text = tp.storeText();
    EXPECT_TRUE(text.contains(QStringLiteral("ShowTrayIcon=False\n"))) << text.toStdString(); // this run changed it
    // General is merged key by key, so a key the program does not know stays beside the one it
    // changed.
    EXPECT_TRUE(text.contains(QStringLiteral("OwnNote=kept\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Their App]\nk=v\n")));
    // Both frequency lines were gone from the file, so they come from the run's memory: 0 as
    // loaded and 3 as changed. Profiles are rewritten as a whole section, unlike the single keys
    // above.
    EXPECT_TRUE(text.contains(QStringLiteral("Name(1)=mine\nMinFreq(1)=0\nMaxFreq(1)=3\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("theirs"))); // a changed section holds exactly this run's profiles
}

TEST_F(EnvStoreTest, NamesAndPathsThatAreNotUtf8SurviveARun)
{
    // The name and the path hold bytes that are not valid UTF-8. With no stored version here, the
    // save has keys to add and really rewrites the file.
    const QByteArray original = "[Nembra_2\\Profile]\nName(0)=x\nName(1)=\x90\xDD\x92\xE8\nMinFreq(1)=0\nMaxFreq(1)=1\n"
                                "[Nembra_2\\Hotkeys]\nAppPath(0)=/opt/caf\xE9/run\n";
    // Stored as raw bytes, because passing them through a QString could change them before the
    // test starts. The checks below compare bytes for the same reason.
    tp.files.files[TestPlatform::storePath()] = original;
    LoadEnv(ctx);
    SaveEnv(ctx);
    const QByteArray saved = tp.files.files.at(TestPlatform::storePath());
    EXPECT_TRUE(saved.contains("Name(1)=\x90\xDD\x92\xE8\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("AppPath(0)=/opt/caf\xE9/run\n")) << saved.toStdString();
}

TEST_F(EnvStoreTest, TenThousandProfilesStartAndExit)
{
    // The stored version equals the build's, so the first-run dialog stays out of the timing.
    QByteArray text = "[Installed Version]\nNembra_2=2.00.0001\n[Nembra_2\\Profile]\n";
    // The upper bound is included, so indexes 0 to 10000 give 10001 profiles.
    for (int i = 0; i <= 10000; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "Name(" + n + ")=p" + n + "\nMinFreq(" + n + ")=0\nMaxFreq(" + n + ")=3\n";
    }
    tp.files.files[TestPlatform::storePath()] = text;
    QElapsedTimer timer;
    timer.start();
    LoadEnv(ctx);
    // restart returns the load time and begins again at zero, so the later reading leaves the load
    // out.
    const qint64 loaded = timer.restart();
    ASSERT_EQ(ctx.Profiles.size(), 10001u);
    EXPECT_EQ(ctx.Profiles.back().Name, QStringLiteral("p10000"));
    SaveEnv(ctx);
    // The times are printed and not checked, so a slow machine cannot fail the test.
    std::printf("10,000 profiles: LoadEnv %lld ms, SaveEnv %lld ms\n", static_cast<long long>(loaded),
                static_cast<long long>(timer.elapsed()));
    EXPECT_TRUE(tp.files.files.at(TestPlatform::storePath()).contains("Name(10000)=p10000\nMinFreq(10000)=0\nMaxFreq(10000)=3\n"));
}

} // namespace
} // namespace nembra
