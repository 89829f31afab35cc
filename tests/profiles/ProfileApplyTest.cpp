#include "ModelLongRunLibrary.h"
#include "CpufreqBackend.h"
#include "TestPlatform.h"
#include "app/Startup.h"
#include "power/LongRunModes.h"
#include "profiles/FrmProfile.h"
#include "profiles/ProfileMenu.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace nembra {
namespace {

using test::LogWithoutTimes;
using test::ModelLongRunLibrary;
using test::TestPlatform;

Platform WithModel(TestPlatform& tp, LongRunLibrary& library)
{
    Platform p = tp.platform();
    p.longRun = &library;
    return p;
}

std::pair<int32_t, int32_t> ModelSetting(ModelLongRunLibrary& library)
{
    int32_t low = -1, high = -1;
    library.model.setting(low, high);
    return {low, high};
}

// Lets the event loop run, so timMain ticks, until the condition holds or 10 s have passed.
bool WaitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

std::vector<bool> Checks(const FrmMain& frmMain)
{
    std::vector<bool> out;
    for (std::size_t i = 1; i < frmMain.mnuProfileList.size(); ++i)
        out.push_back(frmMain.mnuProfileList[i]->isChecked());
    return out;
}

// Choosing a profile item against the processor model: 300 to 600 MHz in three steps.
class ProfileApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx.CpuMaxClock = library.model.maxClock();
        ctx.CpuMinClock = library.model.minClock();
        ctx.Profiles = {{QStringLiteral("設定.0"), 0, 0},
                        {QStringLiteral("Full"), 0, 3},
                        {QStringLiteral("Middle"), 1, 2},
                        {QStringLiteral("Low"), 0, 1},
                        {QStringLiteral("Middle too"), 1, 2}};
        SetProfileMenu(ctx, frmMain);
    }

    TestPlatform tp;
    ModelLongRunLibrary library;
    AppContext ctx{WithModel(tp, library)};
    FrmMain frmMain{ctx};
};

TEST_F(ProfileApplyTest, ChosenItemSetsTheRangeAndGetsTheCheck)
{
    struct Case {
        std::size_t item;
        std::pair<int32_t, int32_t> percent; // what the processor reports back
        int32_t lowMHz, highMHz;
        std::vector<bool> checked; // items 1 to 4
    };
    const Case cases[] = {
        {2, {33, 66}, 400, 500, {false, true, false, true}},
        {1, {0, 100}, 300, 600, {true, false, false, false}},
        {3, {0, 33}, 300, 400, {false, false, true, false}},
        {3, {0, 33}, 300, 400, {false, false, true, false}}, // chosen again while checked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QAction* item = frmMain.mnuProfileList.at(c.item);
        const bool before = item->isChecked();
        item->trigger();
        EXPECT_EQ(item->isChecked(), before); // only the check pass moves the marks
        EXPECT_EQ(ModelSetting(library), c.percent);
        int32_t low = 0, high = 0;
        GetCurrentRange(ctx, ctx.CpuMinClock, ctx.CpuMaxClock, low, high);
        EXPECT_EQ(low, c.lowMHz);
        EXPECT_EQ(high, c.highMHz);
        CheckProfileMenu(ctx, frmMain, ctx.CpuMinClock, ctx.CpuMaxClock);
        EXPECT_EQ(Checks(frmMain), c.checked);
        EXPECT_EQ(LogWithoutTimes(ctx).last(),
                  QStringLiteral("User\tfrmMain: (mnuProfileList_Click) Index: ") + QString::number(c.item));
    }
}

TEST_F(ProfileApplyTest, ItemsKeepTheirProfileAcrossRebuilds)
{
    ctx.Profiles.push_back({QStringLiteral("Top"), 3, 3});
    SetProfileMenu(ctx, frmMain);
    SetProfileMenu(ctx, frmMain);
    frmMain.mnuProfileList.at(5)->trigger();
    EXPECT_EQ(ModelSetting(library), std::make_pair(100, 100));
    CheckProfileMenu(ctx, frmMain, ctx.CpuMinClock, ctx.CpuMaxClock);
    EXPECT_EQ(Checks(frmMain), (std::vector<bool>{false, false, false, false, true}));
}

// The check pass touches only the items whose mark must move, so what it remembers must follow
// every rebuild, also one that makes as many items as before.
TEST_F(ProfileApplyTest, ChecksComeBackAfterARebuildOfTheSameSize)
{
    frmMain.mnuProfileList.at(2)->trigger();
    CheckProfileMenu(ctx, frmMain, ctx.CpuMinClock, ctx.CpuMaxClock);
    const std::vector<bool> checked = Checks(frmMain);
    ASSERT_TRUE(checked.at(1));
    for (int round = 0; round < 2; ++round) {
        SetProfileMenu(ctx, frmMain); // new items, none checked
        CheckProfileMenu(ctx, frmMain, ctx.CpuMinClock, ctx.CpuMaxClock);
        EXPECT_EQ(Checks(frmMain), checked) << round;
    }
    // Marks set behind the pass's back are set right again by the next rebuild's pass.
    for (QAction* item : frmMain.mnuProfileList)
        if (item)
            item->setChecked(true);
    SetProfileMenu(ctx, frmMain);
    CheckProfileMenu(ctx, frmMain, ctx.CpuMinClock, ctx.CpuMaxClock);
    EXPECT_EQ(Checks(frmMain), checked);
}

// The real start-up against the model: the menu is built from the store and a chosen item is applied.
class ProfileStartupTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The forms refer to this test's context; none may outlive it.
        delete ctx.forms.frmIndicator.data();
        delete ctx.forms.frmMain.data();
        delete ctx.forms.frmOpening.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TestPlatform tp;
    ModelLongRunLibrary library;
    AppContext ctx{WithModel(tp, library)};
};

TEST_F(ProfileStartupTest, MainBuildsTheMenuFromTheStore)
{
    tp.setStoreText(QStringLiteral("[Installed Version]\nNembra_2=2.00.0001\n\n[Nembra_2\\Profile]\n"
                                   "Name(0)=設定.0\nMinFreq(0)=0\nMaxFreq(0)=0\n"
                                   "Name(1)=Quiet\nMinFreq(1)=0\nMaxFreq(1)=1\n"
                                   "Name(2)=Balanced\nMinFreq(2)=1\nMaxFreq(2)=2\n"
                                   "Name(3)=Full\nMinFreq(3)=0\nMaxFreq(3)=3\n"));
    Main(ctx);
    auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data());
    ASSERT_NE(frmMain, nullptr);

    QStringList captions;
    for (QAction* a : frmMain->mnuProfileList) {
        if (a->isVisible())
            captions << a->text();
    }
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Quiet(&1)"), QStringLiteral("Balanced(&2)"), QStringLiteral("Full(&3)")}));
    EXPECT_EQ(frmMain->mnuLongRun->actions().mid(frmMain->mnuLongRun->actions().indexOf(frmMain->mnuLongRunSep2) + 1),
              QList<QAction*>(frmMain->mnuProfileList.begin(), frmMain->mnuProfileList.end()));
    EXPECT_TRUE(LogWithoutTimes(ctx).contains(QStringLiteral("Application\tmdlCommon: (SetProfileMenu) Operation completed.")));

    // The first tick applies the mains default, high power over the whole range: "Full" matches it.
    ASSERT_TRUE(WaitFor([&] { return ctx.poll.DefaultApplied && Checks(*frmMain) == std::vector<bool>{false, false, true}; }));

    frmMain->mnuProfileList.at(2)->trigger();
    EXPECT_EQ(ModelSetting(library), std::make_pair(33, 66));
    int32_t low = 0, high = 0;
    GetCurrentRange(ctx, ctx.CpuMinClock, ctx.CpuMaxClock, low, high);
    EXPECT_EQ(low, 400);
    EXPECT_EQ(high, 500);
    // The next tick moves the check mark to the chosen profile.
    EXPECT_TRUE(WaitFor([&] { return Checks(*frmMain) == std::vector<bool>{false, true, false}; }));
    EXPECT_EQ(frmMain->lblCustomSetting->text(), QStringLiteral("400MHz - 500MHz"));
}


// The companion library's calls answered by its cpufreq backend over a copy of a fixture machine.
class CpufreqLongRunLibrary : public LongRunLibrary {
public:
    explicit CpufreqLongRunLibrary(const char* fixture)
    {
        QTemporaryDir& dir = folder;
        std::filesystem::copy(std::filesystem::path(NEMBRA_FIXTURES) / "cpufreq" / fixture, dir.path().toStdString(),
                              std::filesystem::copy_options::recursive);
        backend = std::make_unique<longrun::CpufreqBackend>(dir.path().toStdString() + "/cpufreq");
    }

    std::string read(const std::string& relative) const
    {
        std::ifstream in(folder.path().toStdString() + "/cpufreq/" + relative);
        std::string word;
        in >> word;
        return word;
    }

    int32_t LongRun_GetStatus(int32_t code, int32_t* a, int32_t* b, int32_t*, int32_t*) override
    {
        if (code == 3)
            *a = backend->maxClock();
        if (code == 4)
            *b = backend->minClock();
        return code == 3 || code == 4;
    }
    int32_t LongRun_GetMode(int16_t* mode) override { return backend->mode(*mode); }
    int32_t LongRun_GetCurrentStatus(int32_t* clock, int32_t* voltage, int32_t* load) override
    {
        return backend->currentStatus(*clock, *voltage, *load);
    }
    int32_t LongRun_GetSetting(int32_t* low, int32_t* high) override { return backend->setting(*low, *high); }
    int32_t LongRun_ChangeSetting(int32_t low, int32_t high) override { return backend->changeSetting(low, high); }
    int32_t LongRun_ChangeMode(int32_t mode) override { return backend->changeMode(mode); }

    QTemporaryDir folder;
    std::unique_ptr<longrun::CpufreqBackend> backend;
};

// A notebook of 400 to 4700 MHz (43 steps; its second policy, of a hybrid part, 400 to 3400 MHz):
// a profile made in the editor is applied with the editor's clocks to every policy (the small one
// held to its own top), reads back its range and is checked in the menu.
TEST(ProfileOnAnyClockRange, EditorProfileAppliesReadsBackAndIsChecked)
{
    TestPlatform tp;
    CpufreqLongRunLibrary library("epp-2policy");
    AppContext ctx{WithModel(tp, library)};
    int32_t unused = 0;
    library.LongRun_GetStatus(3, &ctx.CpuMaxClock, &unused, &unused, &unused);
    library.LongRun_GetStatus(4, &unused, &ctx.CpuMinClock, &unused, &unused);
    ASSERT_EQ(ctx.CpuMinClock, 400);
    ASSERT_EQ(ctx.CpuMaxClock, 4700);
    ctx.Profiles = {{QStringLiteral("設定.0"), 0, 0}, {QStringLiteral("Full"), 0, 43}};
    FrmMain frmMain{ctx};
    SetProfileMenu(ctx, frmMain);

    struct Case {
        const char* name;
        int minStep, maxStep;
        const char* minLabel;
        const char* maxLabel;
        int32_t lowMHz, highMHz;
        const char* bigMin; // the policies' limits in kHz
        const char* bigMax;
        const char* smallMin;
        const char* smallMax;
    };
    const Case cases[] = {
        {"Quiet", 10, 30, "1400MHz", "3400MHz", 1400, 3400, "1400000", "3400000", "1400000", "3400000"},
        {"Crossed", 30, 10, "3400MHz", "1400MHz", 1400, 3400, "1400000", "3400000", "1400000", "3400000"},
        {"Top", 42, 43, "4600MHz", "4700MHz", 4600, 4700, "4600000", "4700000", "3400000", "3400000"},
        {"Bottom", 0, 1, "400MHz", "500MHz", 400, 500, "400000", "500000", "400000", "500000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            FrmProfile editor(ctx, frmMain);
            editor.cmdNew->click();
            editor.txtName->setText(QString::fromLatin1(c.name));
            editor.sldMinFreq->setValue(c.minStep);
            editor.sldMaxFreq->setValue(c.maxStep);
            EXPECT_EQ(editor.lblMinClock->text(), QLatin1String(c.minLabel));
            EXPECT_EQ(editor.lblMaxClock->text(), QLatin1String(c.maxLabel));
            editor.cmdOK->click();
        }
        const std::size_t index = ctx.Profiles.size() - 1;
        ASSERT_EQ(ctx.Profiles[index].Name, QLatin1String(c.name));
        ASSERT_LT(index, frmMain.mnuProfileList.size());
        frmMain.mnuProfileList[index]->trigger();
        EXPECT_TRUE(tp.messages.shown.empty());

        EXPECT_EQ(library.read("policy0/scaling_min_freq"), c.bigMin);
        EXPECT_EQ(library.read("policy0/scaling_max_freq"), c.bigMax);
        EXPECT_EQ(library.read("policy1/scaling_min_freq"), c.smallMin);
        EXPECT_EQ(library.read("policy1/scaling_max_freq"), c.smallMax);
        int32_t low = 0, high = 0;
        GetCurrentRange(ctx, ctx.CpuMinClock, ctx.CpuMaxClock, low, high);
        EXPECT_EQ(low, c.lowMHz);
        EXPECT_EQ(high, c.highMHz);
        CheckProfileMenu(ctx, frmMain, ctx.CpuMinClock, ctx.CpuMaxClock);
        EXPECT_TRUE(frmMain.mnuProfileList[index]->isChecked());
        EXPECT_FALSE(frmMain.mnuProfileList[1]->isChecked()); // "Full"
    }

    // The whole span is high power again, and "Full" carries the check.
    frmMain.mnuProfileList[1]->trigger();
    int16_t mode = 0;
    ASSERT_EQ(library.LongRun_GetMode(&mode), 1);
    EXPECT_EQ(mode, 1);
    CheckProfileMenu(ctx, frmMain, ctx.CpuMinClock, ctx.CpuMaxClock);
    EXPECT_TRUE(frmMain.mnuProfileList[1]->isChecked());
}

} // namespace
} // namespace nembra
