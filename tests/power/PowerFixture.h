/*
 * Gives each power test a model start-up state: clock limits, one blank profile, environment
 * settings and both forms, registered in the context the way the tick looks them up. A test
 * adjusts that state, may add profiles with their menu items, calls Tick to run the timer routine
 * once by hand, and then checks the context, the forms or the log.
 */
#pragma once

#include "TestPlatform.h"
#include "core/AppContext.h"
#include "power/PollLoop.h"
#include "shell/FrmIndicator.h"
#include "shell/FrmMain.h"
#include "shell/Gradation.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace nembra::test {

// A context after start-up on the 300-600 MHz model, with both forms, as the tick finds them.
class PowerFixture : public ::testing::Test {
protected:
    PowerFixture()
    {
        ctx.CpuMaxClock = 600;
        ctx.CpuMinClock = 300;
        ctx.Profiles = {PowerProfile{}};
        ctx.env.UseDefault = {true, true};
        ctx.env.ProfileSetting = {2, 1};
        MakeGradColor(ctx);
        frmMain = std::make_unique<FrmMain>(ctx);
        ctx.forms.frmMain = frmMain.get();
        frmIndicator = std::make_unique<FrmIndicator>(ctx);
        ctx.forms.frmIndicator = frmIndicator.get();
    }

    void Tick() { TimMain_Timer(ctx, *frmMain, *frmIndicator); }

    // User profiles by their step positions, and the first `items` of them in the menu (all by default).
    void SetProfiles(const std::vector<std::pair<int16_t, int16_t>>& steps, int items = -1)
    {
        // Index 0 stays blank, so the first user profile is p1 at index 1. Profiles starts over on
        // each call while menu items add up, so call this once per test.
        ctx.Profiles = {PowerProfile{}};
        for (const auto& [low, high] : steps)
            ctx.Profiles.push_back(PowerProfile{QStringLiteral("p%1").arg(ctx.Profiles.size()), low, high});
        const int count = items < 0 ? int(steps.size()) : items;
        for (int i = 1; i <= count; ++i) {
            auto* item = new QAction(QStringLiteral("p%1").arg(i), frmMain.get());
            item->setCheckable(true);
            item->setObjectName(QStringLiteral("mnuProfileList(%1)").arg(i));
            frmMain->mnuLongRun->addAction(item);
            frmMain->mnuProfileList.push_back(item);
        }
    }

    int CountLog(const QString& line) const { return int(LogWithoutTimes(ctx).count(line)); }

    // The order matters: members are destroyed from the bottom up, so the forms go before the
    // context they refer to.
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    std::unique_ptr<FrmMain> frmMain;
    std::unique_ptr<FrmIndicator> frmIndicator;
};

} // namespace nembra::test
