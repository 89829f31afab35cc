/*
 * Checks how InstallKeyhook and UninstallKeyhook load and release the hook library, and what they
 * leave in ctx.KeyhookInstalled, the log and the message boxes. The RealKeyhook cases go through
 * DlModuleLoader, so the dynamic linker itself can tell whether the library is still in the
 * process; the KeyhookFailures cases use the loader double to force a failed load or release. The
 * loaded library is state of the whole process, so the fixture checks that it is absent first and
 * drains its references afterwards. ExitPass drives the same release through Main and ExitCommand.
 */
#include "hotkeys/Keyhook.h"

#include "TestPlatform.h"
#include "app/Shutdown.h"
#include "app/Startup.h"
#include "core/Commands.h"
#include "platform/linux/DlModuleLoader.h"

#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::ExpectProcessEnd;
using test::LogWithoutTimes;
using test::TestPlatform;

const QString kLib = QStringLiteral(NEMBRA_LIBRARY_FOLDER "/libkeyhook.so");

// Picks the log lines of one procedure and cuts off their common prefix, so a test can compare
// bare messages in order. With "InstallKeyhook", the line "Application\tmdlCommon:
// (InstallKeyhook) Operation started." yields "Operation started."; lines of other procedures fail
// the prefix match and are dropped.
QStringList Messages(const AppContext& ctx, const char* procedure)
{
    const QString tag = QStringLiteral("Application\tmdlCommon: (%1) ").arg(QLatin1String(procedure));
    QStringList out;
    for (const QString& line : LogWithoutTimes(ctx))
        if (line.startsWith(tag))
            out << line.mid(tag.size());
    return out;
}

// Asks the dynamic linker and not the loader under test, so a wrong count in the loader cannot
// hide a library that is still mapped. RTLD_NOLOAD loads nothing and gives null when the library
// is absent.
bool Mapped()
{
    void* dl = ::dlopen(kLib.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    // A successful dlopen adds a reference even with RTLD_NOLOAD; without this dlclose the check
    // itself would keep the library mapped.
    if (dl)
        ::dlclose(dl);
    return dl != nullptr;
}

// The real library through the real loader, with no display, so it loads and idles.
class RealKeyhook : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The environment belongs to the whole process, so it has to be set before a case loads
        // the library.
        qunsetenv("DISPLAY");
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        ctx.platform.modules = &loader;
        ctx.env.UseHotkeys = true;
        // Stops the case at once if an earlier one left the library mapped, since the reference
        // counts checked later would be off.
        ASSERT_FALSE(Mapped());
    }
    void TearDown() override
    {
        test::DeleteForms(ctx);
        // Leave nothing loaded for the next case, whatever it failed on.
        while (const int32_t h = loader.GetModuleHandleA(QStringLiteral("Keyhook.dll")))
            if (!loader.FreeLibrary(h))
                break;
    }

    QTemporaryDir config;
    TestPlatform tp;
    // Built from tp, which therefore has to be declared first; SetUp then swaps only the module
    // loader for the real one.
    AppContext ctx{tp.platform()};
    DlModuleLoader loader{QStringLiteral(NEMBRA_LIBRARY_FOLDER)};
};

struct PassCase {
    const char* name;
    int extraReferences; // taken by someone else besides InstallKeyhook
};

class ReleasePass : public RealKeyhook, public ::testing::WithParamInterface<PassCase> {};

TEST_P(ReleasePass, FreesEveryReferenceAndCountsThem)
{
    const int32_t h = InstallKeyhook(ctx, false);
    ASSERT_GT(h, 0);
    EXPECT_TRUE(ctx.KeyhookInstalled);
    EXPECT_TRUE(Mapped());
    // Loading again gives the same handle and adds one reference, as another user of the library
    // in this process would.
    for (int i = 0; i < GetParam().extraReferences; ++i)
        ASSERT_EQ(loader.LoadLibraryA(QStringLiteral("Keyhook.dll")), h);

    EXPECT_EQ(UninstallKeyhook(ctx, false), 0);
    QStringList expected;
    // One pair of lines for InstallKeyhook's own reference and one for each extra, hence <=. With
    // one extra, two passes log success, the third finds no handle and logs "0, 0", and the
    // counter ends at 2.
    for (int i = 0; i <= GetParam().extraReferences; ++i)
        expected << QStringLiteral("Trying uninstall one of keyhook procedure process.")
                 << QStringLiteral("Keyhook procedure uninstalled.: 1, %1").arg(h);
    expected << QStringLiteral("Trying uninstall one of keyhook procedure process.")
             << QStringLiteral("Keyhook procedure uninstalled.: 0, 0")
             << QStringLiteral("Keyhook procedure process counter: %1").arg(GetParam().extraReferences + 1);
    // mid(1) skips the opening line, and the length limit leaves out what follows the counter
    // line.
    EXPECT_EQ(Messages(ctx, "UninstallKeyhook").mid(1, expected.size()), expected);
    EXPECT_FALSE(ctx.KeyhookInstalled);
    EXPECT_FALSE(Mapped());
    EXPECT_TRUE(tp.messages.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(References, ReleasePass,
                         ::testing::Values(PassCase{"LoadedOnce", 0}, PassCase{"LoadedTwice", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RealKeyhook, InstallTwiceLoadsOnce)
{
    const int32_t h = InstallKeyhook(ctx, false);
    ASSERT_GT(h, 0);
    // -1 means that no load was tried; the other results are a positive handle, or 0 when the load
    // failed.
    EXPECT_EQ(InstallKeyhook(ctx, false), -1);
    EXPECT_EQ(Messages(ctx, "InstallKeyhook"),
              (QStringList{QStringLiteral("Operation started."), QStringLiteral("Install keyhook procedure by option configulation."),
                           QStringLiteral("Keyhook procedure installed., %1").arg(h), QStringLiteral("Operation completed."),
                           QStringLiteral("Operation started."), QStringLiteral("Keyhook procedure already installed."),
                           QStringLiteral("Operation completed.")}));
    // One reference: the first release frees it, the second finds nothing.
    ASSERT_EQ(loader.FreeLibrary(loader.GetModuleHandleA(QStringLiteral("Keyhook.dll"))), 1);
    EXPECT_FALSE(Mapped());
    EXPECT_EQ(loader.GetModuleHandleA(QStringLiteral("Keyhook.dll")), 0);
}

TEST_F(RealKeyhook, OptionOffLoadsNothing)
{
    ctx.env.UseHotkeys = false;
    ctx.KeyhookInstalled = true; // whatever it was, the option decides
    EXPECT_EQ(InstallKeyhook(ctx, false), -1);
    EXPECT_FALSE(ctx.KeyhookInstalled);
    EXPECT_FALSE(Mapped());
    EXPECT_TRUE(Messages(ctx, "InstallKeyhook").contains(QStringLiteral("keyhook procedure not installed by option configulation.")));

    // Releasing what was never loaded only says so.
    EXPECT_EQ(UninstallKeyhook(ctx, false), -1);
    // The whole list is compared, so a "Trying uninstall" line would fail the case: with the
    // option off, no release is attempted.
    EXPECT_EQ(Messages(ctx, "UninstallKeyhook"),
              (QStringList{QStringLiteral("Operation started."), QStringLiteral("keyhook procedure not installed by option configulation."),
                           QStringLiteral("Keyhook procedure process counter: 0"), QStringLiteral("Operation completed.")}));
}

struct ExitCase {
    const char* name;
    bool useHotkeys;
    // Successful releases the exit must report: 1 for the reference taken at start-up, 0 when
    // nothing was loaded.
    int counter;
};

class ExitPass : public RealKeyhook, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitPass, ExitReleasesWhateverTheOptionSays)
{
    // Start-up replays the stored option, which loads the library or not.
    tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n[Nembra_2\\Hotkeys]\nUseHotkeys=%1\n")
                        .arg(GetParam().useHotkeys ? QStringLiteral("True") : QStringLiteral("False")));
    Main(ctx);
    ASSERT_EQ(ctx.KeyhookInstalled, GetParam().useHotkeys);
    ASSERT_EQ(Mapped(), GetParam().useHotkeys);
    // Read before the exit, because the loader gives 0 for this name once the library is released.
    const int32_t h = loader.GetModuleHandleA(QStringLiteral("Keyhook.dll"));
    // ExpectProcessEnd runs the command that ends the program and hands back the exit code, so the
    // checks below can still run.
    EXPECT_EQ(ExpectProcessEnd([&] { ExitCommand(ctx); }), 0);
    const QStringList lines = Messages(ctx, "UninstallKeyhook");
    ASSERT_FALSE(lines.isEmpty());
    // The counter line is the last but one, as "Operation completed." closes the procedure's
    // messages.
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("Keyhook procedure process counter: %1").arg(GetParam().counter));
    // Expected in both cases: the exit attempts a release even with the option off, where
    // UninstallKeyhook(ctx, false) stops at the option. The final attempt is the one that finds no
    // handle.
    EXPECT_TRUE(lines.contains(QStringLiteral("Keyhook procedure uninstalled.: 0, 0")));
    if (GetParam().counter > 0) {
        EXPECT_TRUE(lines.contains(QStringLiteral("Keyhook procedure uninstalled.: 1, %1").arg(h)));
    }
    EXPECT_FALSE(Mapped());
    EXPECT_TRUE(tp.messages.shown.empty());

    // Released before anything is written.
    const QStringList log = LogWithoutTimes(ctx);
    EXPECT_LT(log.indexOf(QStringLiteral("Application\tmdlCommon: (UninstallKeyhook) Operation completed.")),
              log.indexOf(QStringLiteral("Application\tmdlCommon: (SaveEnv) Operation started.")));
}

INSTANTIATE_TEST_SUITE_P(Option, ExitPass,
                         ::testing::Values(ExitCase{"On", true, 1}, ExitCase{"Off", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DlModuleLoader, RefusesHandlesThatNameNothing)
{
    DlModuleLoader loader{QStringLiteral(NEMBRA_LIBRARY_FOLDER)};
    // The Windows name is translated: "Keyhook.dll" becomes "libkeyhook.so" in the loader's
    // folder.
    EXPECT_EQ(loader.libraryPath(QStringLiteral("Keyhook.dll")), kLib);
    EXPECT_EQ(loader.FreeLibrary(0), 0);
    EXPECT_EQ(loader.FreeLibrary(12345), 0);
    EXPECT_EQ(loader.LoadLibraryA(QStringLiteral("Missing.dll")), 0);

    // A handle kept past the release is stale, not a second dlclose.
    qunsetenv("DISPLAY");
    const int32_t h = loader.LoadLibraryA(QStringLiteral("Keyhook.dll"));
    ASSERT_GT(h, 0);
    EXPECT_EQ(loader.FreeLibrary(h), 1);
    EXPECT_EQ(loader.FreeLibrary(h), 0);
    EXPECT_FALSE(Mapped());
}

// The paths the real library cannot be made to take, on the loader double.
class KeyhookFailures : public ::testing::Test {
protected:
    void SetUp() override { ctx.env.UseHotkeys = true; }
    TestPlatform tp;
    AppContext ctx{tp.platform()};
};

TEST_F(KeyhookFailures, LoadFailureTellsTheUserAndGoesOn)
{
    tp.modules.missing << QStringLiteral("Keyhook.dll");
    EXPECT_EQ(InstallKeyhook(ctx, false), 0);
    EXPECT_FALSE(ctx.KeyhookInstalled);
    // A failed load leaves the user's option on; only the installed flag says that the hook is not
    // there.
    EXPECT_TRUE(ctx.env.UseHotkeys);
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_EQ(tp.messages.shown[0].text, QStringLiteral("Keyhook.dllの読み込みに失敗しました。関連機能が使用できなくなります。"));
    EXPECT_EQ(tp.messages.shown[0].title, QStringLiteral("Nembra起動時の情報"));
    EXPECT_EQ(tp.messages.shown[0].icon, MsgIcon::Information);
    EXPECT_TRUE(Messages(ctx, "InstallKeyhook").contains(QStringLiteral("Detected Error; Cannot install keyhook procedure., 0")));
}

TEST_F(KeyhookFailures, ReleaseFailureWarnsAndKeepsItInstalledForTheNextTry)
{
    const int32_t h = InstallKeyhook(ctx, false);
    tp.modules.stuck << QStringLiteral("Keyhook.dll");
    // The result is 0 here just as after a successful release, so the failure shows only in the
    // flag, the message box, the log and the counter of -1.
    EXPECT_EQ(UninstallKeyhook(ctx, false), 0);
    EXPECT_TRUE(ctx.KeyhookInstalled);
    ASSERT_EQ(tp.messages.shown.size(), 1u);
    EXPECT_EQ(tp.messages.shown[0].title, QStringLiteral("Nembra終了時の警告"));
    EXPECT_EQ(tp.messages.shown[0].icon, MsgIcon::Critical);
    EXPECT_TRUE(tp.messages.shown[0].text.startsWith(QStringLiteral("Keyhook.dllの解放に失敗しました。")));
    const QStringList lines = Messages(ctx, "UninstallKeyhook");
    EXPECT_TRUE(lines.contains(QStringLiteral("Detected Error; Cannot uninstall keyhook procedure.: 0, %1").arg(h)));
    EXPECT_TRUE(lines.contains(QStringLiteral("Keyhook procedure process counter: -1")));

    tp.modules.stuck.clear();
    EXPECT_EQ(UninstallKeyhook(ctx, false), 0);
    EXPECT_FALSE(ctx.KeyhookInstalled);
    // The failed attempt left its reference in place; the second call has to bring the count to 0.
    EXPECT_EQ(tp.modules.references[QStringLiteral("Keyhook.dll")], 0);
}

TEST_F(KeyhookFailures, ForceFlagsIgnoreTheStateAndLeaveIt)
{
    ctx.env.UseHotkeys = false;
    // With the option off an unforced install gives -1; the force flag passes over the option and
    // loads. KeyhookInstalled stays false even while the library is loaded this way, so it does
    // not tell whether a forced load is still to be released.
    EXPECT_GT(InstallKeyhook(ctx, true), 0);
    EXPECT_FALSE(ctx.KeyhookInstalled);
    EXPECT_EQ(UninstallKeyhook(ctx, true), 0);
    EXPECT_FALSE(ctx.KeyhookInstalled);
    EXPECT_EQ(tp.modules.references[QStringLiteral("Keyhook.dll")], 0);
}

} // namespace
} // namespace nembra
