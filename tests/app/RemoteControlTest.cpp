// Commands from the instance socket run the menu's own items: the same log entries, the same
// refusals, and nothing at all before the settings are in or for an item the menu has disabled.
#include "app/RemoteControl.h"

#include "TestPlatform.h"
#include "core/AppContext.h"
#include "power/LongRunModes.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"
#include "shell/Gradation.h"

#include <QAction>

#include <gtest/gtest.h>

namespace nembra {
namespace {

// Answers changes with 0 (refused) when `refuse` is set, giving `refusal` as the reason.
class SwitchableLongRun : public test::FakeLongRun {
public:
    // While this is false, every mode change succeeds, so a test switches it on only for the part
    // where the answer must be an error.
    bool refuse = false;
    int32_t refusal = 1;
    int32_t LongRun_ChangeMode(int32_t m) override
    {
        // The base class sees the request before the answer is chosen. A refused change therefore
        // still appears in changedModes, and a test can tell "asked and refused" from "never
        // asked".
        FakeLongRun::LongRun_ChangeMode(m);
        return refuse ? 0 : 1;
    }
    int32_t Nembra_LastRefusal() override { return refusal; }
};

class RemoteControlTest : public ::testing::Test {
protected:
    // Builds by hand the part of the program that a remote command touches. Both forms exist and
    // are registered in ctx before ConnectPowerCommands receives them. SettingsLoaded comes last,
    // because until it is true a command is answered with "the program is still starting".
    RemoteControlTest()
    {
        ctx.platform.longRun = &library;
        ctx.CpuMaxClock = 600;
        ctx.CpuMinClock = 300;
        // The first profile has no name and the second is Quiet. No profile menu is built from
        // them here, so Quiet is a known name without a menu item.
        ctx.Profiles = {PowerProfile{}, PowerProfile{QStringLiteral("Quiet"), 0, 1}};
        MakeGradColor(ctx);
        frmMain = std::make_unique<FrmMain>(ctx);
        ctx.forms.frmMain = frmMain.get();
        frmIndicator = std::make_unique<FrmIndicator>(ctx);
        ctx.forms.frmIndicator = frmIndicator.get();
        ConnectPowerCommands(ctx, *frmMain, *frmIndicator);
        ctx.SettingsLoaded = true;
    }
    QStringList userLog() const
    {
        QStringList lines;
        for (const QString& line : test::LogWithoutTimes(ctx))
            if (line.startsWith(QLatin1String("User\t")))
                lines << line;
        return lines;
    }

    test::TestPlatform tp;
    AppContext ctx{tp.platform()};
    SwitchableLongRun library;
    // The forms are declared last and so destroyed first, while the context and the library they
    // work with still exist.
    std::unique_ptr<FrmMain> frmMain;
    std::unique_ptr<FrmIndicator> frmIndicator;
};

// Every reason the library can give reaches the caller, an unknown one as the system's refusal.
TEST_F(RemoteControlTest, EachRefusalReasonIsNamed)
{
    const struct {
        int32_t refusal;
        const char* reason;
    } cases[] = {
        {2, "the processor's driver offers no such setting"},
        {4, "pkexec, which runs the privileged helper, is not installed"},
        {5, "the privileged helper is not installed"},
        {9, "Processor setting refused by the system"},
    };
    library.refuse = true;
    for (const auto& c : cases) {
        library.refusal = c.refusal;
        const QByteArray answer = AnswerRemoteLine(ctx, "mode max");
        // The prefix ties the answer to the command that was sent. The reason may stand anywhere
        // after it, so wording around the reason can change without breaking the test.
        EXPECT_TRUE(answer.startsWith("error mode max: ") && answer.contains(c.reason))
            << c.refusal << ": " << answer.toStdString();
    }
}

TEST_F(RemoteControlTest, ModeRunsTheMenuItemAndSaysWhenTheProcessorRefused)
{
    EXPECT_EQ(AnswerRemoteLine(ctx, "mode economy"), QByteArray("ok mode economy set\n"));
    library.refuse = true;
    const QByteArray refused = AnswerRemoteLine(ctx, "mode max");
    EXPECT_TRUE(refused.startsWith("error mode max: Processor setting refused: not permitted")) << refused.toStdString();
    // Economy asks for mode 2 and max for mode 3. The 3 is there although the library refused it.
    EXPECT_EQ(library.changedModes, (std::vector<int32_t>{2, 3}));
    // Each request logs its RemoteRequest line first and then the click of the menu item. The
    // refused command leaves the same pair as the successful one.
    EXPECT_EQ(userLog(), (QStringList{QStringLiteral("User\tmdlCommon: (RemoteRequest) , mode economy"),
                                      QStringLiteral("User\tfrmMain: (mnuLongRunEconomy_Click) , -> Checked; False"),
                                      QStringLiteral("User\tmdlCommon: (RemoteRequest) , mode max"),
                                      QStringLiteral("User\tfrmMain: (mnuLongRunMax_Click) , -> Checked; False")}));
}

// A change handed to the privileged helper is not done yet: the answer says so, not "set".
TEST_F(RemoteControlTest, ModeWaitingForTheHelperIsNotReportedAsSet)
{
    library.refuse = true;
    library.refusal = 6;
    const QByteArray waiting = AnswerRemoteLine(ctx, "mode max");
    EXPECT_EQ(waiting, QByteArray("error mode max: Processor setting handed to the privileged helper, waiting for its "
                                  "answer\n"));
}

TEST_F(RemoteControlTest, NothingRunsWhereTheMenuWouldNot)
{
    struct Case {
        const char* line;
        std::function<void()> arrange;
        const char* answer;
    };
    // Quiet is found by name but has no menu item, while Loud already fails at the name. The
    // doubled space in "mode  high" matters: the argument is then not exactly "high" and is turned
    // down.
    const Case cases[] = {
        {"mode high", [this] { ctx.SettingsLoaded = false; }, "error the program is still starting"},
        {"mode high", [this] { frmMain->mnuLongRunPerformance->setEnabled(false); }, "error mode high: the command is not available now"},
        {"profile Quiet", [] {}, "error PowerProfile Quiet: no such menu item"},
        {"profile Loud", [] {}, "error no PowerProfile named Loud (there are: Quiet)"},
        {"mode  high", [] {}, "error mode must be high, economy, max or min"},
        {"standby now", [] {}, "error standby takes no argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The cases share one context, so what an earlier case switched off is restored before the
        // next one is arranged.
        ctx.SettingsLoaded = true;
        frmMain->mnuLongRunPerformance->setEnabled(true);
        c.arrange();
        const QByteArray answer = AnswerRemoteLine(ctx, c.line);
        EXPECT_TRUE(answer.startsWith(c.answer)) << answer.toStdString();
    }
    EXPECT_TRUE(library.changedModes.empty());
    // Only entries from frmMain are ruled out, since those would mean that an item ran.
    EXPECT_TRUE(userLog().filter(QStringLiteral("frmMain")).isEmpty());
}

} // namespace
} // namespace nembra
