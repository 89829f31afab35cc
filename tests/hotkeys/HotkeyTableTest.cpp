/*
 * Runs LoadHotkeys and SaveHotkeys over a test platform: defaults from an empty store, stored
 * values, a save followed by a reload, and a bad number that ends the program. Each test sets its
 * store text before the load and then reads ctx.Hotkeys and ctx.env.
 */
#include "hotkeys/HotkeyTable.h"

#include "TestPlatform.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::ExpectProcessEnd;
using test::TestPlatform;

TEST(HotkeyTable, FreshStore)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    LoadHotkeys(ctx);
    ASSERT_EQ(ctx.Hotkeys.size(), 4u);
    EXPECT_EQ(ctx.Hotkeys[0].KeyMode, 2);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(ctx.Hotkeys[std::size_t(i)].KeyMode, 0);
    for (const HotkeyEntry& h : ctx.Hotkeys) {
        EXPECT_EQ(h.AppMode, 5);
        EXPECT_TRUE(h.AppPath.isEmpty());
        EXPECT_TRUE(h.AppOptions.isEmpty());
    }
    EXPECT_TRUE(ctx.env.UseHotkeys);
}

TEST(HotkeyTable, StoredModes)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    // A stored -1 means the slot's own default, so the same value loads as 2 in slot 0 and as 0 in
    // slot 1.
    tp.setStoreText(QStringLiteral("[Nembra_2\\Hotkeys]\nKeyMode(0)=-1\nKeyMode(1)=-1\nKeyMode(2)=1\nKeyMode(3)=1\n"
                                   "AppMode(3)=9\nUseHotkeys=False\n"));
    LoadHotkeys(ctx);
    EXPECT_EQ(ctx.Hotkeys[0].KeyMode, 2);
    EXPECT_EQ(ctx.Hotkeys[1].KeyMode, 0);
    EXPECT_EQ(ctx.Hotkeys[2].KeyMode, 1);
    EXPECT_EQ(ctx.Hotkeys[3].AppMode, 9);
    EXPECT_FALSE(ctx.env.UseHotkeys);
}

TEST(HotkeyTable, PathsRoundTripExactly)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    LoadHotkeys(ctx);
    // Outer spaces, quotes, comment signs, backslashes and line breaks would be lost or misread in
    // INI text unless the writer and the reader escape alike.
    const QString awkward[] = {
        QStringLiteral("  /opt/My Apps/run.sh  "), QStringLiteral("\"quoted\" ; # = \\back\\slash"),
        QStringLiteral("line\nbreak\r\n"), QStringLiteral("日本語のパス"),
    };
    for (int i = 0; i < 4; ++i) {
        ctx.Hotkeys[std::size_t(i)].AppPath = awkward[i];
        // The reversed index gives each slot different path and options, so swapped fields would
        // show.
        ctx.Hotkeys[std::size_t(i)].AppOptions = awkward[3 - i];
    }
    SaveHotkeys(ctx);
    // The next platform copies tp.files, so the saved values have to be flushed there first.
    tp.store.flush(nullptr);

    TestPlatform next;
    AppContext nctx{next.platform()};
    next.files.files = tp.files.files;
    LoadHotkeys(nctx);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(nctx.Hotkeys[std::size_t(i)].AppPath, awkward[i]);
        EXPECT_EQ(nctx.Hotkeys[std::size_t(i)].AppOptions, awkward[3 - i]);
    }
}

TEST(HotkeyTable, BadNumberEndsTheProgram)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    tp.setStoreText(QStringLiteral("[Nembra_2\\Hotkeys]\nAppMode(1)=normal\n"));
    EXPECT_EQ(ExpectProcessEnd([&] { LoadHotkeys(ctx); }), 1);
    EXPECT_TRUE(tp.messages.shown.at(0).text.contains(QStringLiteral("発生プロシージャ: LoadHotkeys")));
}

} // namespace
} // namespace nembra
