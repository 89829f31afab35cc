/*
 * Feeds store text to LoadProfile and checks the profiles and power defaults that arrive in the
 * context, then checks the text SaveProfile writes back. Loading walks Name(0), Name(1) and so on
 * until a name is missing, and reads the defaults after the profiles. Saving gives nameless
 * elements a name of their own and rewrites the section from memory.
 */
#include "profiles/ProfileStore.h"

#include "TestPlatform.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::ExpectProcessEnd;
using test::TestPlatform;

struct Loaded {
    QStringList names; // index order, element 0 included
    // Minimum and maximum step of each profile, at the same index as its name.
    std::vector<std::pair<int, int>> steps;
};

Loaded Names(const AppContext& ctx)
{
    Loaded l;
    for (const PowerProfile& p : ctx.Profiles) {
        l.names << p.Name;
        l.steps.emplace_back(p.MinFreq, p.MaxFreq);
    }
    return l;
}

class ProfileStoreTest : public ::testing::Test {
protected:
    // The section is given as UTF-8 and without its header, which is added here.
    void load(const char* section)
    {
        tp.setStoreText(QStringLiteral("[Nembra_2\\Profile]\n") + QString::fromUtf8(section));
        LoadProfile(ctx);
    }
    TestPlatform tp;
    AppContext ctx{tp.platform()};
};

TEST_F(ProfileStoreTest, EmptyStore)
{
    LoadProfile(ctx);
    // An empty store still yields element 0, with an empty name.
    EXPECT_EQ(Names(ctx).names, QStringList{QString()});
    EXPECT_EQ(ctx.env.UseDefault, (std::vector<bool>{true, true}));
    // Element 0 is the DC default and element 1 the AC one: SaveWithoutProfiles writes these same
    // values as ProfileSetting_DC=2 and ProfileSetting_AC=1.
    EXPECT_EQ(ctx.env.ProfileSetting, (std::vector<int16_t>{2, 1}));
}

TEST_F(ProfileStoreTest, LoadingTable)
{
    struct Case {
        const char* section;
        QStringList names;
    };
    // Quoted blanks count as a name that trims to nothing, so loading goes on behind them;
    // unquoted blanks end the list.
    const Case cases[] = {
        {"Name(0)=設定.0\nName(1)=Quiet\nMinFreq(1)=1\nMaxFreq(1)=2\n", {"設定.0", "Quiet"}},
        {"Name(1)=Orphan\n", {""}},                                   // no element 0: nothing behind it loads
        {"Name(0)=a\nName(1)=\"   \"\nName(2)=b\n", {"a", "", "b"}},      // blank name: a gap, loading goes on
        {"Name(0)=a\nName(1)=\"   \"\n", {"a"}},
        {"Name(0)=a\nName(1)=   \nName(2)=b\n", {"a"}}, // unquoted blanks read as empty,                          // blank with nothing after: dropped
        {"Name(0)=a\nName(1)=\"  padded  \"\n", {"a", "padded"}},
        {"Name(0)=a\nName(1)=b\nName(3)=d\n", {"a", "b"}},             // stops at the first missing name
    };
    for (const Case& c : cases) {
        // A new platform and context for each case, so no profile or key of the previous one can
        // carry over.
        TestPlatform local;
        AppContext lctx{local.platform()};
        local.setStoreText(QStringLiteral("[Nembra_2\\Profile]\n") + QString::fromUtf8(c.section));
        LoadProfile(lctx);
        EXPECT_EQ(Names(lctx).names, c.names) << c.section;
    }
}

TEST_F(ProfileStoreTest, BadNumberStopsAtThatElementKeepingTheEarlierOnes)
{
    tp.setStoreText(QStringLiteral("[Nembra_2\\Profile]\nName(0)=a\nName(1)=b\nMinFreq(1)=1\nName(2)=c\nMaxFreq(2)=zz\n"
                                   "ProfileSetting_AC=3\n"));
    EXPECT_EQ(ExpectProcessEnd([&] { LoadProfile(ctx); }), 1);
    EXPECT_TRUE(tp.messages.shown.at(0).text.contains(QStringLiteral("発生プロシージャ: LoadProfile")));
    // Whether the half-read element 2 is in the list is left open; only elements 0 and 1 must be
    // there.
    ASSERT_GE(ctx.Profiles.size(), 2u);
    EXPECT_EQ(ctx.Profiles[1].Name, QStringLiteral("b"));
    EXPECT_EQ(ctx.Profiles[1].MinFreq, 1);
    EXPECT_EQ(ctx.env.ProfileSetting, (std::vector<int16_t>{0, 0})); // defaults not yet read stay reset
}

TEST_F(ProfileStoreTest, SaveWithoutProfiles)
{
    LoadProfile(ctx);
    SaveProfile(ctx);
    tp.store.flush(nullptr);
    // The single nameless element is saved as 設定.0, its index added to the stem, just as the gap
    // at 1 becomes 設定.1 in the next test.
    EXPECT_EQ(tp.storeText(), QStringLiteral("[Nembra_2\\Profile]\nName(0)=設定.0\nMinFreq(0)=0\nMaxFreq(0)=0\n"
                                             "ProfileSetting_AC=1\nProfileSetting_DC=2\nUseDefault_AC=True\nUseDefault_DC=True\n"));
}

TEST_F(ProfileStoreTest, SaveNamesGapsAndDropsStrangers)
{
    load("Name(0)=a\nName(1)=\"  \"\nName(2)=Quiet\nMinFreq(2)=1\nMaxFreq(2)=2\nStranger=x\nUseDefault_DC=False\nProfileSetting_DC=2\n");
    SaveProfile(ctx);
    EXPECT_EQ(ctx.Profiles[1].Name, QStringLiteral("設定.1")); // in memory too
    tp.store.flush(nullptr);
    const QString text = tp.storeText();
    EXPECT_TRUE(text.contains(QStringLiteral("Name(1)=設定.1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("Name(2)=Quiet\nMinFreq(2)=1\nMaxFreq(2)=2\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("UseDefault_DC=False\n")));
    // A key the program doesn't know is gone after the save, while the defaults that were read
    // keep their values.
    EXPECT_FALSE(text.contains(QStringLiteral("Stranger")));

    // and it comes back under that name
    TestPlatform next;
    // A second context, so the names can only come from the saved text.
    AppContext nctx{next.platform()};
    next.setStoreText(text);
    LoadProfile(nctx);
    EXPECT_EQ(Names(nctx).names, (QStringList{"a", "設定.1", "Quiet"}));
}

TEST_F(ProfileStoreTest, MinimumAboveMaximumIsKept)
{
    load("Name(0)=a\nName(1)=Odd\nMinFreq(1)=3\nMaxFreq(1)=1\n");
    // Loading doesn't swap the steps: 3 and 1 stay in stored order at index 1, behind element 0.
    EXPECT_EQ(Names(ctx).steps[1], (std::pair<int, int>{3, 1}));
}

} // namespace
} // namespace nembra
