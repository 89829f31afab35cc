/*
 * Builds the profile items of a real main form from lists set directly in the context and compares
 * them with what the menu should show. SetProfileMenu reads ctx.Profiles and refills
 * frmMain.mnuProfileList, where item i stands for profile i and element 0 is the placeholder shown
 * when there is nothing to choose. The tests call it again and again on the same form, so each
 * call also has to clear away what the one before it built.
 */
#include "profiles/ProfileMenu.h"

#include "TestPlatform.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::ExpectProcessEnd;
using test::LogWithoutTimes;
using test::TestPlatform;

const QString kPlaceholder = QStringLiteral("(PowerProfile 設定なし)");

// Sets up a form whose menu stays as the constructor made it until a test calls SetProfileMenu
// itself.
class ProfileMenuTest : public ::testing::Test {
protected:
    // Profiles with the placeholder in front of the given names.
    void SetProfiles(const QStringList& names)
    {
        // assign drops the profiles of the case before, so the table's cases don't add up. Each
        // named profile gets steps 0 and 1, since these tests look only at the names.
        ctx.Profiles.assign(1, PowerProfile{QStringLiteral("設定.0"), 0, 0});
        for (const QString& n : names)
            ctx.Profiles.push_back(PowerProfile{n, 0, 1});
    }

    // The actions of mnuLongRun behind its last separator.
    QList<QAction*> ItemsAfterLastSeparator() const
    {
        const QList<QAction*> all = frmMain.mnuLongRun->actions();
        // With no separator in the menu this stays -1, and mid(0) returns all the actions.
        qsizetype last = -1;
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i]->isSeparator())
                last = i;
        }
        return all.mid(last + 1);
    }

    // Leaves out the hidden placeholder, which is still among the menu's actions when there are
    // profiles.
    QStringList VisibleCaptions() const
    {
        QStringList out;
        for (QAction* a : ItemsAfterLastSeparator()) {
            if (a->isVisible())
                out << a->text();
        }
        return out;
    }

    // The order matters: ctx is built from tp and frmMain from ctx, and they are destroyed in
    // reverse.
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    FrmMain frmMain{ctx};
};

TEST_F(ProfileMenuTest, MenuForEachProfileList)
{
    struct Case {
        const char* what;
        QStringList names;
        // False leaves ctx.Profiles without even element 0, the state before a store is read.
        bool loaded;
        QStringList captions; // visible items behind the last separator
    };
    // The first empty name ends the menu: with A, an empty name and C, only A(&1) appears,
    // although C has a name.
    const Case cases[] = {
        {"not loaded yet", {}, false, {kPlaceholder}},
        {"no user profile", {}, true, {kPlaceholder}},
        {"one profile", {QStringLiteral("Quiet")}, true, {QStringLiteral("Quiet(&1)")}},
        {"first name empty", {QString(), QStringLiteral("B")}, true, {kPlaceholder}},
        {"gap at 2 of 3", {QStringLiteral("A"), QString(), QStringLiteral("C")}, true, {QStringLiteral("A(&1)")}},
        {"three", {QStringLiteral("A"), QStringLiteral("B & C"), QStringLiteral("省電力")}, true,
         {QStringLiteral("A(&1)"), QStringLiteral("B & C(&2)"), QStringLiteral("省電力(&3)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.loaded)
            SetProfiles(c.names);
        else
            ctx.Profiles.clear();
        SetProfileMenu(ctx, frmMain);

        EXPECT_EQ(VisibleCaptions(), c.captions);
        // The placeholder is visible exactly when no profile is; it can't be chosen in either
        // case.
        const bool none = c.captions == QStringList{kPlaceholder};
        QAction* placeholder = frmMain.mnuProfileList.at(0);
        EXPECT_EQ(placeholder->text(), kPlaceholder);
        EXPECT_EQ(placeholder->isVisible(), none);
        EXPECT_FALSE(placeholder->isEnabled());
        // The hidden placeholder keeps slot 0, so three captions make four elements, while no
        // profile leaves one.
        ASSERT_EQ(frmMain.mnuProfileList.size(), none ? 1u : std::size_t(c.captions.size()) + 1);
        // The family in order, right behind the last separator, each element its profile's item.
        const QList<QAction*> behind = ItemsAfterLastSeparator();
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(behind.size(), qsizetype(frmMain.mnuProfileList.size()));
        for (std::size_t i = 0; i < frmMain.mnuProfileList.size(); ++i) {
            QAction* item = frmMain.mnuProfileList[i];
            EXPECT_EQ(behind[qsizetype(i)], item);
            EXPECT_EQ(item->objectName(), QStringLiteral("mnuProfileList(%1)").arg(i));
            if (i == 0)
                continue;
            EXPECT_TRUE(item->isCheckable());
            EXPECT_FALSE(item->isChecked());
            EXPECT_TRUE(item->isEnabled());
            EXPECT_TRUE(item->isVisible());
        }
        // The submenu stays reachable even when it holds nothing but the placeholder.
        EXPECT_TRUE(frmMain.mnuLongRun->menuAction()->isVisible());
    }
}

TEST_F(ProfileMenuTest, AcceleratorsOfFortyProfiles)
{
    // Counting from 1 makes the number in each name equal to its index in the menu.
    QStringList names;
    for (int i = 1; i <= 40; ++i)
        names << QStringLiteral("P%1").arg(i);
    SetProfiles(names);
    SetProfileMenu(ctx, frmMain);

    ASSERT_EQ(frmMain.mnuProfileList.size(), 41u);
    // Items 1 to 9 take their digit and later ones the character 'A' + index - 10: 26 gives Q, 35
    // gives Z and 36 the bracket that follows Z in ASCII. From 37 on the name stands alone.
    const std::pair<int, const char*> expected[] = {
        {1, "P1(&1)"},   {2, "P2(&2)"},   {9, "P9(&9)"},   {10, "P10(&A)"}, {11, "P11(&B)"}, {26, "P26(&Q)"},
        {35, "P35(&Z)"}, {36, "P36(&[)"}, {37, "P37"},     {38, "P38"},     {40, "P40"},
    };
    for (const auto& [index, caption] : expected)
        EXPECT_EQ(frmMain.mnuProfileList[std::size_t(index)]->text(), QLatin1String(caption)) << index;
    EXPECT_EQ(VisibleCaptions().size(), 40);
    EXPECT_EQ(VisibleCaptions().first(), QStringLiteral("P1(&1)"));
    EXPECT_EQ(VisibleCaptions().last(), QStringLiteral("P40"));
}

TEST_F(ProfileMenuTest, RebuildReplacesTheItemsAndFreesThem)
{
    SetProfiles({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    SetProfileMenu(ctx, frmMain);
    // A QPointer turns null when its object is deleted, so the old item can be checked after the
    // rebuild without touching freed memory.
    QPointer<QAction> old = frmMain.mnuProfileList[2];
    // What the poll loop and the check-mark pass leave on an item does not survive a rebuild.
    old->setChecked(true);
    frmMain.mnuProfileList[3]->setEnabled(false);
    // Both counts are taken with three profiles in the menu and compared again after rebuilds with
    // the same three, so any item left behind shows up as growth.
    const qsizetype menuSize = frmMain.mnuLongRun->actions().size();
    const qsizetype objects = frmMain.findChildren<QObject*>().size();

    SetProfileMenu(ctx, frmMain);
    // No event loop runs in the test between the rebuild and this check, so an item merely queued
    // for deletion would fail it.
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(VisibleCaptions(), (QStringList{QStringLiteral("A(&1)"), QStringLiteral("B(&2)"), QStringLiteral("C(&3)")}));
    EXPECT_FALSE(frmMain.mnuProfileList[2]->isChecked());
    EXPECT_TRUE(frmMain.mnuProfileList[3]->isEnabled());
    EXPECT_EQ(frmMain.mnuLongRun->actions().size(), menuSize);

    // Many rounds, so that even a single object left over per rebuild adds up to a clear
    // difference.
    for (int i = 0; i < 200; ++i)
        SetProfileMenu(ctx, frmMain);
    EXPECT_EQ(frmMain.findChildren<QObject*>().size(), objects);
    EXPECT_EQ(frmMain.mnuLongRun->actions().size(), menuSize);

    // Fewer profiles than before: the extra items go, and with none the placeholder is back.
    ctx.Profiles.resize(2);
    // Two elements are the placeholder profile and A; the next resize keeps only the former, which
    // doesn't count as a user profile.
    SetProfileMenu(ctx, frmMain);
    EXPECT_EQ(VisibleCaptions(), QStringList{QStringLiteral("A(&1)")});
    ctx.Profiles.resize(1);
    SetProfileMenu(ctx, frmMain);
    EXPECT_EQ(VisibleCaptions(), QStringList{kPlaceholder});
    EXPECT_EQ(frmMain.mnuProfileList.size(), 1u);
}

TEST_F(ProfileMenuTest, LogsStartAndCompletion)
{
    SetProfiles({QStringLiteral("A")});
    SetProfileMenu(ctx, frmMain);
    const QStringList log = LogWithoutTimes(ctx);
    // Compares just the last two lines, because building the form may have logged others before
    // them.
    EXPECT_EQ(log.mid(log.size() - 2), (QStringList{QStringLiteral("Application\tmdlCommon: (SetProfileMenu) Operation started."),
                                                 QStringLiteral("Application\tmdlCommon: (SetProfileMenu) Operation completed.")}));
}

TEST_F(ProfileMenuTest, MissingPlaceholderIsPassedOver)
{
    SetProfiles({QStringLiteral("A"), QStringLiteral("B")});
    // The empty slot must survive the rebuild: the size is still 3, so A and B keep indexes 1 and
    // 2 and no error box appears.
    frmMain.mnuProfileList[0] = nullptr;
    SetProfileMenu(ctx, frmMain);
    ASSERT_EQ(frmMain.mnuProfileList.size(), 3u);
    EXPECT_EQ(frmMain.mnuProfileList[1]->text(), QStringLiteral("A(&1)"));
    EXPECT_EQ(frmMain.mnuProfileList[2]->text(), QStringLiteral("B(&2)"));
    EXPECT_TRUE(tp.messages.shown.empty());
    EXPECT_EQ(LogWithoutTimes(ctx).last(), QStringLiteral("Application\tmdlCommon: (SetProfileMenu) Operation completed."));
}

// A missing menu, unlike a missing placeholder, is not passed over: the error is reported in a box
// naming module and procedure, and the process ends with code 1.
TEST_F(ProfileMenuTest, OtherErrorsEndTheProgram)
{
    SetProfiles({QStringLiteral("A")});
    QMenu* menu = frmMain.mnuLongRun;
    frmMain.mnuLongRun = nullptr;
    EXPECT_EQ(ExpectProcessEnd([&] { SetProfileMenu(ctx, frmMain); }), 1);
    // Put back before the ASSERT below, which may leave the test early, so the form is whole again
    // when it is destroyed.
    frmMain.mnuLongRun = menu;
    ASSERT_FALSE(tp.messages.shown.empty());
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("発生モジュール: mdlCommon")));
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("発生プロシージャ: SetProfileMenu")));
    EXPECT_TRUE(tp.messages.shown[0].text.contains(QStringLiteral("エラー91: ")));
}

} // namespace
} // namespace nembra
