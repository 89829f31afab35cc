/*
 * Drives the profile editor through its real controls against a test platform and a real main
 * form, then checks the three places an edit shows up: ctx.Profiles, the editor's list and detail
 * fields, and the profile menu of the main form. The form switches between browsing and editing;
 * saving writes to Profiles and rebuilds list and menu, cancelling writes nothing, and closing
 * rebuilds the menu. Blank names in Profiles are gaps, which makes list rows and profile indexes
 * drift apart, and several tests exist for that. Log lines serve to prove which handlers ran and
 * in what order.
 */
#include "profiles/FrmProfile.h"

#include "TestPlatform.h"
#include "shell/FrmMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>

namespace nembra {
namespace {

using test::LogWithoutTimes;
using test::TestPlatform;

// Row 0 shows this fixed text, not the name stored in Profiles[0].
const QString kBiosEntry = QStringLiteral("[BIOS規定値] ユーザー定義");

class FrmProfileTest : public ::testing::Test {
protected:
    // Gives three steps of 100 MHz, so slider positions 0 to 3 mean 300 to 600 MHz. Index 0
    // belongs to the BIOS row; the user profiles begin at index 1.
    void SetUp() override
    {
        ctx.CpuMaxClock = 600;
        ctx.CpuMinClock = 300;
        ctx.Profiles = {{QStringLiteral("設定.0"), 0, 0}, {QStringLiteral("Eco"), 0, 1}, {QStringLiteral("Full"), 0, 3}};
    }

    // Builds the form from the context as it is now, so a test changes clocks, profiles or the
    // system version first. A second call destroys the earlier form, and references to it are dead
    // from then on.
    FrmProfile& Open()
    {
        form = std::make_unique<FrmProfile>(ctx, frmMain);
        return *form;
    }

    QStringList ListEntries() const
    {
        QStringList out;
        for (int i = 0; i < form->lstProfile->count(); ++i)
            out << form->lstProfile->item(i)->text();
        return out;
    }

    QStringList MenuCaptions() const
    {
        QStringList out;
        // Hidden actions are skipped, so the result is what a user could pick, in menu order.
        for (QAction* a : frmMain.mnuProfileList) {
            if (a->isVisible())
                out << a->text();
        }
        return out;
    }

    // Sends the key straight to the form, whichever child has the focus. sendEvent returns after
    // the handlers have run, so the result can be checked on the next line.
    void Key(Qt::Key key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &press);
    }

    // Matches a whole log line. It tells that the line was written at some point, not when or how
    // often; tests that depend on order read the log themselves.
    bool Logged(const char* procedure, const char* message) const
    {
        return LogWithoutTimes(ctx).contains(QStringLiteral("Application\tfrmProfile: (") + QLatin1String(procedure)
                                             + QStringLiteral(") ") + QLatin1String(message));
    }

    // The form is declared last so that it is destroyed first, while the main form, the context
    // and the platform it uses still exist.
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    FrmMain frmMain{ctx};
    std::unique_ptr<FrmProfile> form;
};

TEST_F(FrmProfileTest, WindowAndControls)
{
    FrmProfile& f = Open();
    f.show();
    EXPECT_EQ(f.objectName(), QStringLiteral("frmProfile"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("PowerProfile"));
    const Qt::WindowFlags flags = f.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());

    struct Caption {
        const char* name;
        const char* text;
    };
    const Caption captions[] = {
        {"lblInfo(0)", "PowerProfileとして使用したい設定の作成や編集が行えます。"},
        {"lblInfo(1)", "PowerProfileのリスト(&L):"},
        {"lblInfo(2)", "最小値(&W):"},
        {"lblInfo(3)", "設定の名称(&A):"},
        {"lblInfo(4)", "Windows XP Familyでは、LongRunはOSによって自動制御されます。設定の必要はありません。"},
        {"lblInfo(5)", "最大値(&X):"},
        {"cmdNew", "新規作成(&N)..."},
        {"cmdEdit", "編集(&E)..."},
        {"cmdDelete", "削除(&D)..."},
        {"fraProfile", "PowerProfileの詳細"},
        {"fraFrequency", "クロック周波数"},
        {"cmdOK", "保存(&S)"},
        {"cmdCancel", "キャンセル(&C)"},
        {"cmdDefaults", "規定値(&F)..."},
        {"cmdClose", "閉じる"},
    };
    for (const Caption& c : captions) {
        // Controls are found by object name, so renaming one breaks this lookup even if the member
        // keeps its name.
        QWidget* w = f.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        // Labels and buttons carry text, group boxes a title. A control of another type would
        // leave this empty and fail the comparison.
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
    for (const char* name : {"fraContainer(0)", "fraContainer(1)", "lstProfile", "txtName", "sldMinFreq", "sldMaxFreq",
                             "lblMinClock", "lblMaxClock"})
        EXPECT_NE(f.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(f.lblInfo[3]->buddy(), f.txtName);
    // A child counts as visible only once its window is shown, which is why show() comes first in
    // this test.
    EXPECT_TRUE(f.fraContainer[0]->isVisible());
    EXPECT_FALSE(f.fraContainer[1]->isVisible());
    EXPECT_TRUE(f.cmdDefaults->isEnabled());

    EXPECT_TRUE(Logged("Load", "Operation started."));
    EXPECT_TRUE(Logged("FormInit", "Operation completed."));
    EXPECT_TRUE(Logged("Load", "Operation completed."));
}

TEST_F(FrmProfileTest, OpensOnTheBiosEntry)
{
    // Goes between Eco at index 1 and Full, which moves to index 3 but still has to appear in row
    // 2.
    ctx.Profiles.insert(ctx.Profiles.begin() + 2, PowerProfile{QString(), 1, 1}); // a gap is left out
    FrmProfile& f = Open();
    EXPECT_EQ(ListEntries(), (QStringList{kBiosEntry, QStringLiteral("Eco"), QStringLiteral("Full")}));
    EXPECT_EQ(f.lstProfile->currentRow(), 0);
    EXPECT_EQ(f.txtName->text(), kBiosEntry);
    EXPECT_EQ(f.sldMinFreq->value(), 0);
    EXPECT_EQ(f.sldMaxFreq->value(), 0);
    EXPECT_EQ(f.lblMinClock->text(), QStringLiteral("300MHz"));
    // The BIOS entry can be looked at but not edited.
    EXPECT_FALSE(f.cmdEdit->isEnabled());
    EXPECT_FALSE(f.cmdDelete->isEnabled());

    f.lstProfile->setCurrentRow(1);
    EXPECT_EQ(f.txtName->text(), QStringLiteral("Eco"));
    EXPECT_EQ(f.sldMaxFreq->value(), 1);
    // Position 1 is one step above the minimum: 300 + 1 * 100 = 400.
    EXPECT_EQ(f.lblMaxClock->text(), QStringLiteral("400MHz"));
    EXPECT_TRUE(f.cmdEdit->isEnabled());
    // Delete stays off even for a user profile, unlike edit.
    EXPECT_FALSE(f.cmdDelete->isEnabled());
}

TEST_F(FrmProfileTest, AnEntryBehindAGapEditsItsOwnProfile)
{
    ctx.Profiles.insert(ctx.Profiles.begin() + 1, PowerProfile{}); // a blank name saved earlier this run
    FrmProfile& f = Open();
    // Row 1 is Eco, but its profile now sits at index 2, because the gap at index 1 has no row.
    // Using the row as the index would load and overwrite the gap.
    f.lstProfile->setCurrentRow(1);
    EXPECT_EQ(f.txtName->text(), QStringLiteral("Eco"));
    EXPECT_EQ(f.sldMaxFreq->value(), 1);
    f.cmdEdit_Click();
    f.sldMaxFreq->setValue(2);
    f.cmdOK_Click();
    EXPECT_EQ(ctx.Profiles[2].Name, QStringLiteral("Eco"));
    EXPECT_EQ(ctx.Profiles[2].MaxFreq, 2);
    EXPECT_TRUE(ctx.Profiles[1].Name.isEmpty()); // the gap is left alone
    EXPECT_EQ(ctx.Profiles[1].MaxFreq, 0);
}

TEST_F(FrmProfileTest, NoUserProfile)
{
    ctx.Profiles.resize(1);
    FrmProfile& f = Open();
    EXPECT_EQ(ListEntries(), QStringList{kBiosEntry});
    EXPECT_EQ(f.lstProfile->currentRow(), 0);
    EXPECT_EQ(f.txtName->text(), kBiosEntry);
    EXPECT_FALSE(f.cmdEdit->isEnabled());
    // Calls the handler directly, since click() on a disabled button does nothing. The handler
    // itself has to refuse when the BIOS entry is selected.
    f.cmdEdit_Click();
    EXPECT_TRUE(f.lstProfile->isEnabled()); // still browsing
    EXPECT_FALSE(f.cmdOK->isEnabled());
}

TEST_F(FrmProfileTest, BrowseAndEditStates)
{
    FrmProfile& f = Open();
    f.show();
    // Each control in these two lists is enabled in exactly one of the two states. A new control
    // that depends on the state belongs in one of them.
    const QList<QWidget*> browseOnly = {f.lblInfo[1], f.lstProfile, f.cmdNew, f.cmdDefaults, f.cmdClose};
    const QList<QWidget*> editOnly = {f.fraProfile, f.fraFrequency, f.lblInfo[3], f.txtName, f.lblInfo[2], f.sldMinFreq,
                                      f.lblMinClock, f.lblInfo[5], f.sldMaxFreq, f.lblMaxClock, f.cmdOK, f.cmdCancel};
    // Despite its name this is the Base colour, used for a field that can be worked with; a locked
    // field takes the button colour. Name field and list swap the two when the state changes.
    const QColor window = QApplication::palette().color(QPalette::Base);
    const QColor face = QApplication::palette().color(QPalette::Button);

    // cmdEdit is off in both states until a later ShowProfile of a profile entry.
    const auto expectState = [&](bool editing, bool editButton = false) {
        for (QWidget* w : browseOnly)
            EXPECT_EQ(w->isEnabled(), !editing) << w->objectName().toStdString();
        for (QWidget* w : editOnly)
            EXPECT_EQ(w->isEnabled(), editing) << w->objectName().toStdString();
        EXPECT_EQ(f.cmdEdit->isEnabled(), editButton);
        EXPECT_FALSE(f.cmdDelete->isEnabled());
        // The default button answers Enter and cancelButton() answers Esc, so both keys change
        // their meaning with the state: save and cancel while editing, close while browsing.
        EXPECT_EQ(f.cmdOK->isDefault(), editing);
        EXPECT_EQ(f.cmdClose->isDefault(), !editing);
        EXPECT_FALSE(f.cmdCancel->isDefault());
        EXPECT_EQ(f.cancelButton(), editing ? f.cmdCancel : f.cmdClose);
        EXPECT_EQ(f.txtName->palette().color(QPalette::Base), editing ? window : face);
        EXPECT_EQ(f.lstProfile->palette().color(QPalette::Base), editing ? face : window);
    };

    {
        SCOPED_TRACE("opened");
        expectState(false);
    }
    {
        SCOPED_TRACE("new");
        f.cmdNew->click();
        // A new profile has no row yet, so the selection is cleared along with the name.
        EXPECT_EQ(f.lstProfile->currentRow(), -1);
        EXPECT_TRUE(f.txtName->text().isEmpty());
        EXPECT_EQ(f.lblMinClock->text(), QStringLiteral("300MHz"));
        expectState(true);
    }
    {
        SCOPED_TRACE("Esc while editing presses cancel");
        // While editing, Esc has to end the edit only; the window stays open.
        Key(Qt::Key_Escape);
        EXPECT_TRUE(Logged("cmdCancel_Click", "Operation completed."));
        EXPECT_TRUE(f.isVisible());
        expectState(false);
    }
    {
        SCOPED_TRACE("edit by double-click");
        f.lstProfile->setCurrentRow(2);
        EXPECT_TRUE(f.cmdEdit->isEnabled());
        // Emits the signal by hand, with the index of the selected row, in place of a real
        // double-click.
        Q_EMIT f.lstProfile->doubleClicked(f.lstProfile->currentIndex());
        EXPECT_TRUE(Logged("cmdEdit_Click", "Operation started."));
        expectState(true);
        EXPECT_EQ(f.txtName->text(), QStringLiteral("Full"));
    }
    {
        SCOPED_TRACE("Enter while editing presses save");
        f.txtName->setText(QStringLiteral("Fast"));
        // Enter reaches the default button, which is save in this state. The profile in row 2 is
        // overwritten in place and its row is selected again.
        Key(Qt::Key_Return);
        EXPECT_EQ(ctx.Profiles[2].Name, QStringLiteral("Fast"));
        EXPECT_EQ(f.lstProfile->currentRow(), 2);
        expectState(false, true); // the reselected entry enables cmdEdit again
    }
    {
        SCOPED_TRACE("other states change nothing");
        // Calls with these values must leave the form as it is, here in the browsing state with
        // edit enabled.
        f.SetEditMode(1);
        f.SetEditMode(-2);
        EXPECT_TRUE(f.cmdEdit->isEnabled());
        EXPECT_TRUE(f.lstProfile->isEnabled());
        EXPECT_FALSE(f.cmdOK->isEnabled());
    }
    {
        SCOPED_TRACE("Esc while browsing closes");
        // The same key as before, but cancelButton() is now the close button, so the window goes
        // and the unload handler runs.
        Key(Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible());
        EXPECT_TRUE(Logged("QueryUnload", "Operation completed."));
    }
}

// The step count is (max - min) / 100, with halves rounded to the even number. The top label is
// computed from the steps, not from the limit, so 650 gives 4 steps and ends at 700MHz, above the
// real maximum.
TEST_F(FrmProfileTest, StepCountFromTheClockLimits)
{
    struct Case {
        int32_t max, min;
        int steps;
        const char* lowest;
        const char* highest;
    };
    const Case cases[] = {
        {600, 300, 3, "300MHz", "600MHz"}, {550, 300, 2, "300MHz", "500MHz"}, // 2.5 rounds to even
        {650, 300, 4, "300MHz", "700MHz"}, {750, 300, 4, "300MHz", "700MHz"}, // 3.5 up, 4.5 down
        {500, 300, 2, "300MHz", "500MHz"}, {-1, -1, 0, "-1MHz", "-1MHz"},     // limits never read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max - c.min);
        ctx.CpuMaxClock = c.max;
        ctx.CpuMinClock = c.min;
        // A new form per case, after the limits are set, so the sliders get their range from these
        // limits.
        FrmProfile& f = Open();
        EXPECT_EQ(f.StepCount, c.steps);
        for (QSlider* s : {f.sldMinFreq, f.sldMaxFreq}) {
            EXPECT_EQ(s->minimum(), 0);
            EXPECT_EQ(s->maximum(), c.steps);
            EXPECT_EQ(s->tickInterval(), 1);
            EXPECT_NE(s->tickPosition(), QSlider::NoTicks);
            EXPECT_EQ(s->singleStep(), 1);
            EXPECT_EQ(s->pageStep(), 1);
            EXPECT_TRUE(s->toolTip().isEmpty());
        }
        // Checked before a slider has moved, so opening the form must fill the label. With 0 steps
        // the slider cannot move at all, and the top label below has to come from opening too.
        EXPECT_EQ(f.lblMinClock->text(), QLatin1String(c.lowest));
        f.sldMaxFreq->setValue(c.steps + 5); // the slider stops at its end
        EXPECT_EQ(f.lblMaxClock->text(), QLatin1String(c.highest));
    }
}

TEST_F(FrmProfileTest, ClockLabelsFollowTheSliders)
{
    FrmProfile& f = Open();
    f.cmdNew->click();
    const char* expected[] = {"300MHz", "400MHz", "500MHz", "600MHz"};
    for (int p = 0; p <= 3; ++p) {
        f.sldMinFreq->setValue(p);
        // The sliders run in opposite directions to show that neither pushes the other. At p = 2
        // the minimum reads 500MHz while the maximum reads 400MHz.
        f.sldMaxFreq->setValue(3 - p);
        EXPECT_EQ(f.lblMinClock->text(), QLatin1String(expected[p]));
        EXPECT_EQ(f.lblMaxClock->text(), QLatin1String(expected[3 - p]));
    }
}

// Saving appends a profile at the end, whatever its values: the name is trimmed, a minimum above
// the maximum is kept as entered, and a blank name is stored as a gap that neither list nor menu
// shows.
TEST_F(FrmProfileTest, SavingANewProfile)
{
    struct Case {
        const char* what;
        const char* typed;
        int minPos, maxPos;
        const char* stored; // the name in Profiles(3)
        bool listed;
    };
    const Case cases[] = {
        {"named, trimmed", "  Quiet ", 1, 2, "Quiet", true},
        {"minimum above maximum", "Odd", 3, 1, "Odd", true},
        {"empty name", "   ", 2, 2, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts Profiles back to three entries, so that each case adds its own at index 3. Without
        // this the second case would find five.
        SetUp();
        tp.messages.shown.clear();
        FrmProfile& f = Open();
        f.cmdNew->click();
        f.txtName->setText(QString::fromUtf8(c.typed));
        f.sldMinFreq->setValue(c.minPos);
        f.sldMaxFreq->setValue(c.maxPos);
        f.cmdOK->click();

        // Stops the test here if nothing was added, since index 3 would not exist.
        ASSERT_EQ(ctx.Profiles.size(), 4u);
        EXPECT_EQ(ctx.Profiles[3].Name, QString::fromUtf8(c.stored));
        EXPECT_EQ(ctx.Profiles[3].MinFreq, c.minPos);
        EXPECT_EQ(ctx.Profiles[3].MaxFreq, c.maxPos);

        QStringList entries{kBiosEntry, QStringLiteral("Eco"), QStringLiteral("Full")};
        // The BIOS entry is not in the menu. Each caption ends in its number as access key,
        // counted from 1.
        QStringList menu{QStringLiteral("Eco(&1)"), QStringLiteral("Full(&2)")};
        if (c.listed) {
            entries << QString::fromUtf8(c.stored);
            menu << QString::fromUtf8(c.stored) + QStringLiteral("(&3)");
        }
        EXPECT_EQ(ListEntries(), entries);
        EXPECT_EQ(MenuCaptions(), menu);
        // The selection falls on the last listed entry, whose profile the detail shows.
        EXPECT_EQ(f.lstProfile->currentRow(), f.lstProfile->count() - 1);
        // For the blank name this is Full, not the profile just saved, as that one has no row to
        // select.
        EXPECT_EQ(f.txtName->text(), entries.last());
        EXPECT_TRUE(f.lstProfile->isEnabled());
        EXPECT_FALSE(f.cmdOK->isEnabled());
        EXPECT_TRUE(Logged("cmdOK_Click", "Operation completed."));
    }
}

TEST_F(FrmProfileTest, SavingAnExistingProfile)
{
    FrmProfile& f = Open();
    f.lstProfile->setCurrentRow(1);
    f.cmdEdit->click();
    f.txtName->setText(QStringLiteral("Economy"));
    f.sldMinFreq->setValue(1);
    f.sldMaxFreq->setValue(2);
    f.cmdOK->click();
    // Editing replaces the profile in its place, so the count stays at three.
    ASSERT_EQ(ctx.Profiles.size(), 3u);
    EXPECT_EQ(ctx.Profiles[1].Name, QStringLiteral("Economy"));
    EXPECT_EQ(ctx.Profiles[1].MinFreq, 1);
    EXPECT_EQ(ctx.Profiles[1].MaxFreq, 2);
    EXPECT_EQ(f.lstProfile->currentRow(), 1);
    EXPECT_EQ(MenuCaptions(), (QStringList{QStringLiteral("Economy(&1)"), QStringLiteral("Full(&2)")}));

    // Renamed to nothing: its entry leaves the list, and so does every menu item from the gap on.
    f.lstProfile->setCurrentRow(2);
    f.cmdEdit->click();
    f.txtName->clear();
    f.cmdOK->click();
    // The profile is blanked, not removed: Profiles keeps its length and the indexes of the others
    // do not shift.
    EXPECT_TRUE(ctx.Profiles[2].Name.isEmpty());
    EXPECT_EQ(ListEntries(), (QStringList{kBiosEntry, QStringLiteral("Economy")}));
    // Row 2 no longer exists, so the selection moves to the last row left.
    EXPECT_EQ(f.lstProfile->currentRow(), 1);
    EXPECT_EQ(MenuCaptions(), QStringList{QStringLiteral("Economy(&1)")});
}

TEST_F(FrmProfileTest, CancelKeepsTheDiscardedValuesOnScreen)
{
    FrmProfile& f = Open();
    f.lstProfile->setCurrentRow(1);
    f.cmdEdit->click();
    f.txtName->setText(QStringLiteral("Changed"));
    f.sldMaxFreq->setValue(3);
    f.cmdCancel->click();

    // Nothing was written to Profiles, yet the fields below still show what was typed, because
    // cancelling does not reload them.
    EXPECT_EQ(ctx.Profiles[1].Name, QStringLiteral("Eco"));
    EXPECT_EQ(ctx.Profiles[1].MaxFreq, 1);
    EXPECT_EQ(f.txtName->text(), QStringLiteral("Changed"));
    EXPECT_EQ(f.sldMaxFreq->value(), 3);
    EXPECT_EQ(f.lblMaxClock->text(), QStringLiteral("600MHz"));
    EXPECT_FALSE(f.txtName->isEnabled());
    // Edit stays off after a cancel until a profile is selected again, so the discarded values
    // cannot be taken up as if they were stored.
    EXPECT_FALSE(f.cmdEdit->isEnabled());

    // The detour over row 2 is needed: setting the row that is already current signals no change,
    // and the fields would not be reloaded.
    f.lstProfile->setCurrentRow(2);
    f.lstProfile->setCurrentRow(1);
    EXPECT_EQ(f.txtName->text(), QStringLiteral("Eco"));
    EXPECT_EQ(f.sldMaxFreq->value(), 1);

    // A cancelled new profile stays on screen too, but the next new one starts empty.
    f.cmdNew->click();
    f.txtName->setText(QStringLiteral("Draft"));
    f.sldMinFreq->setValue(2);
    f.cmdCancel->click();
    EXPECT_EQ(f.txtName->text(), QStringLiteral("Draft"));
    // A cancelled new profile leaves no entry behind, not even a gap.
    EXPECT_EQ(ctx.Profiles.size(), 3u);
    f.cmdNew->click();
    EXPECT_TRUE(f.txtName->text().isEmpty());
    EXPECT_EQ(f.sldMinFreq->value(), 0);
    EXPECT_EQ(f.lblMinClock->text(), QStringLiteral("300MHz"));
}

TEST_F(FrmProfileTest, ClosingRebuildsTheMenuAndDropsAnOpenEdit)
{
    FrmProfile& f = Open();
    f.show();
    f.lstProfile->setCurrentRow(1);
    f.cmdEdit->click();
    f.txtName->setText(QStringLiteral("Unsaved"));
    // A profile that reached Profiles some other way shows up in the menu once the editor closes.
    ctx.Profiles.push_back(PowerProfile{QStringLiteral("Late"), 1, 1});
    // Neither opening the editor nor starting an edit builds the menu; it still holds its initial
    // item.
    EXPECT_EQ(MenuCaptions(), QStringList{QStringLiteral("(dummy)")});

    // An open edit does not hold up the closing, and its text is dropped without being stored.
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(ctx.Profiles[1].Name, QStringLiteral("Eco"));
    EXPECT_EQ(MenuCaptions(), (QStringList{QStringLiteral("Eco(&1)"), QStringLiteral("Full(&2)"), QStringLiteral("Late(&3)")}));
    const QStringList log = LogWithoutTimes(ctx);
    const qsizetype unload = log.indexOf(QStringLiteral("Application\tfrmProfile: (QueryUnload) Operation started."));
    // Guards the index below: indexOf gives -1 when the line is missing.
    ASSERT_GE(unload, 0);
    // The menu is rebuilt inside the unload handler, as its first logged step.
    EXPECT_EQ(log[unload + 1], QStringLiteral("Application\tmdlCommon: (SetProfileMenu) Operation started."));
}

TEST_F(FrmProfileTest, CloseButtonAndDefaults)
{
    FrmProfile& f = Open();
    f.show();
    f.cmdDefaults->click();
    EXPECT_TRUE(Logged("cmdDefaults_Click", "Operation started."));
    EXPECT_TRUE(Logged("cmdDefaults_Click", "Operation completed."));
    // Unlike close, the defaults button leaves the editor open.
    EXPECT_TRUE(f.isVisible());

    f.cmdClose->click();
    EXPECT_FALSE(f.isVisible());
    const QStringList log = LogWithoutTimes(ctx);
    // Taking everything from the click to the end of the log shows the nesting: the menu is
    // rebuilt within the unload, the unload runs within the click, and nothing is logged
    // afterwards.
    const QStringList tail = log.mid(log.indexOf(QStringLiteral("Application\tfrmProfile: (cmdClose_Click) Operation started.")));
    EXPECT_EQ(tail, (QStringList{QStringLiteral("Application\tfrmProfile: (cmdClose_Click) Operation started."),
                                 QStringLiteral("Application\tfrmProfile: (QueryUnload) Operation started."),
                                 QStringLiteral("Application\tmdlCommon: (SetProfileMenu) Operation started."),
                                 QStringLiteral("Application\tmdlCommon: (SetProfileMenu) Operation completed."),
                                 QStringLiteral("Application\tfrmProfile: (QueryUnload) Operation completed."),
                                 QStringLiteral("Application\tfrmProfile: (cmdClose_Click) Operation completed.")}));
}

TEST_F(FrmProfileTest, WindowsXpShowsOnlyTheNote)
{
    // Version 5.1 is Windows XP. It has to be set before the form is built, which then shows the
    // note in place of the editor.
    tp.os.info = {5, 1, 2600, 2, {}};
    FrmProfile& f = Open();
    f.show();
    EXPECT_FALSE(f.fraContainer[0]->isVisible());
    EXPECT_TRUE(f.fraContainer[1]->isVisible());
    EXPECT_TRUE(f.lblInfo[4]->isVisible());
    QStringList usable;
    // Collects what a user could reach by keyboard: visible, enabled and able to take the focus.
    // Only the close button may remain.
    for (QWidget* w : f.findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus)
            usable << w->objectName();
    }
    EXPECT_EQ(usable, QStringList{QStringLiteral("cmdClose")});
    EXPECT_TRUE(f.cmdClose->isDefault());
    // The editor behind the note is not filled: the list is empty and the clock label keeps its
    // placeholder text.
    EXPECT_EQ(f.lstProfile->count(), 0);
    EXPECT_EQ(f.lblMinClock->text(), QStringLiteral("xxx MHz"));
    // The editor keeps its room while hidden, so the window has the same size as elsewhere.
    const QSize xpSize = f.size();
    tp.os.info = {5, 2, 0, 2, {}};
    // A second form next to the first, which stays open; the Esc below still goes to the first
    // one.
    FrmProfile other(ctx, frmMain);
    other.show();
    EXPECT_EQ(other.size(), xpSize);

    Key(Qt::Key_Escape);
    EXPECT_FALSE(f.isVisible());
}

TEST_F(FrmProfileTest, MenuCommandOpensOneEditorAtATime)
{
    EXPECT_EQ(VisibleProfileEditor(frmMain), nullptr);
    ShowProfileEditor(ctx, frmMain);
    QList<FrmProfile*> open = frmMain.findChildren<FrmProfile*>();
    ASSERT_EQ(open.size(), 1);
    // A QPointer turns null when its object is deleted, which makes the deletion testable further
    // down.
    QPointer<FrmProfile> first = open[0];
    EXPECT_EQ(VisibleProfileEditor(frmMain), first);
    EXPECT_TRUE(first->isVisible());
    // A window of frmMain's, so it gets no taskbar entry of its own.
    EXPECT_EQ(first->parentWidget(), &frmMain);
    EXPECT_TRUE(first->isWindow());
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_FALSE(first->isModal());

    // An editor is already visible, so this call must not create another.
    ShowProfileEditor(ctx, frmMain);
    EXPECT_EQ(frmMain.findChildren<FrmProfile*>().size(), 1);

    first->close();
    // The closed form is hidden at once but not yet deleted, so the lookup has to go by visibility
    // and not by mere existence.
    EXPECT_EQ(VisibleProfileEditor(frmMain), nullptr);
    // Delete-on-close only posts the deletion. No event loop runs in the test, so the posted event
    // is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    ShowProfileEditor(ctx, frmMain);
    open = frmMain.findChildren<FrmProfile*>();
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(open[0]->isVisible());
    open[0]->close();
    // Clears away the second editor as well, so that none is left when the main form is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace nembra
