/*
 * Drives the options dialog through its real widgets and checks what reaches the shared settings
 * in `ctx`, the main window's menu, the indicator window and the log. A test usually sets up the
 * records first, because the dialog reads them while it opens, then opens it, works the controls
 * and ends with OK, Cancel or a new opening. Two kinds of setting behave differently: translucency
 * and an updated hotkey slot reach `ctx` at once and survive Cancel, while the rest waits for OK.
 * The operating system version, file writes, file chooser, browser and clipboard are stood in for
 * by `tp`, so tests can set or inspect them without touching the machine.
 */
#include "dialogs/FrmOption.h"

#include "DialogFixture.h"
#include "dialogs/LinkField.h"
#include "profiles/FrmProfile.h"
#include "shell/MenuCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>

namespace nembra {
namespace {

using test::DialogFixture;

// Adds opening helpers and record builders to the fixture. The references that Open() and Reopen()
// return belong to a dialog that dies on closing or on the next Reopen(), so a test must not use
// an old one after that.
class FrmOptionTest : public DialogFixture {
protected:
    // Takes the same route as the application: show the dialog, then look it up among the main
    // window's visible ones. The check is an EXPECT because gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    FrmOption& Open()
    {
        ShowOptionsDialog(ctx, *frmMain);
        FrmOption* open = VisibleOptionsDialog(*frmMain);
        EXPECT_NE(open, nullptr);
        // The result is dropped on purpose, so that a later newLog() in the test is about what the
        // test did and not about the opening.
        newLog();
        return *open;
    }

    // Opens the dialog again after `change` has changed the records.
    FrmOption& Reopen(const std::function<void()>& change = {})
    {
        // An open dialog would merely be brought forward by ShowOptionsDialog and would not read
        // the changed records, so it has to go first. Deleting it sends no close event, so neither
        // the OK nor the Cancel path runs. With no dialog open this deletes a null pointer, which
        // does nothing.
        delete VisibleOptionsDialog(*frmMain);
        if (change)
            change();
        return Open();
    }

    // Fills the profile list so that the position in the vector is the profile number: `names[0]`
    // becomes profile 1. An empty list leaves just the entry at 0.
    void SetProfiles(const std::vector<QString>& names)
    {
        // Entry 0 is not a selectable profile. It must be present, or every number used in the
        // tests would be off by one.
        ctx.Profiles.assign(1, PowerProfile{QStringLiteral("設定.0"), 0, 0});
        for (const QString& n : names)
            ctx.Profiles.push_back(PowerProfile{n, 0, 1});
    }

    // Takes mains (AC) first and battery (DC) second, but the records are indexed the other way
    // round: element 0 is battery and element 1 is mains. The preset flag says whether the number
    // beside it names a built-in preset or a profile.
    void SetDefaults(bool acPreset, int16_t ac, bool dcPreset, int16_t dc)
    {
        ctx.env.UseDefault = {dcPreset, acPreset};
        ctx.env.ProfileSetting = {dc, ac};
    }

    // Returns the index of the one frame on show, -1 if there is none and -2 if there are several,
    // so that comparing with a tab index also proves that the other four are hidden. Visibility is
    // asked relative to the dialog, so the answer does not depend on the dialog itself being on
    // screen.
    int VisibleFrame(const FrmOption& f) const
    {
        int shown = -1;
        for (int i = 0; i < 5; ++i) {
            if (f.fraContainer[std::size_t(i)]->isVisibleTo(const_cast<FrmOption*>(&f))) {
                if (shown >= 0)
                    return -2; // more than one
                shown = i;
            }
        }
        return shown;
    }
};

TEST_F(FrmOptionTest, WindowControlsAndCaptions)
{
    FrmOption& f = Open();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Nembra XP のオプション"));
    const Qt::WindowFlags flags = f.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Equal minimum and maximum sizes are what make the window impossible to resize.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    // A window of frmMain's, so it gets no taskbar entry of its own; modeless.
    EXPECT_EQ(f.parentWidget(), frmMain.get());
    EXPECT_FALSE(f.isModal());

    struct Caption {
        const char* name;
        const char* text;
    };
    // Widgets are found by object name, with the array index in brackets as part of the name, so
    // changing an object name breaks this table as much as changing a caption does.
    const Caption captions[] = {
        {"lblInfo(0)", "設定を変更して[OK]を押してください。"},
        {"cmdOK", "OK"},
        {"cmdCancel", "キャンセル"},
        {"chkShowTrayIcon", "タスク トレイにアイコンを表示する(&T)"},
        {"chkDebugInterface", "開発用インタフェースを有効化する(&D)"},
        {"chkShowTopMost", "常に手前に表示する(&T)"},
        {"chkShowLongRunInfo", "LongRun情報を表示する(&L)"},
        {"frmIndicatorPos", "インジケータの位置"},
        {"optIndicatorPos(0)", "左上(&0)"},
        {"optIndicatorPos(1)", "右上(&1)"},
        {"optIndicatorPos(2)", "左下(&2)"},
        {"optIndicatorPos(3)", "右下(&3)"},
        {"chkUseLayeredWindow", "インジケータを半透明で表示する(&Y)"},
        {"lblIndicatorInfo", "透明度(&A):"},
        {"lblInfo(7)", "AC稼働時(&A):"},
        {"lblInfo(8)", "DC稼働時(&D):"},
        {"chkUseSSTP", "SSTPを使用する(&S)"},
        {"fraSSTPOptions", "SSTPのオプション"},
        {"fraSSTPProtocol", "優先するプロトコル"},
        {"optSSTPSwitch(1)", "Direct SSTP(&D): phase \"inverse\" 30.00以降"},
        {"optSSTPSwitch(0)", "SEND/1.1(&1): 過去のphaseへの互換性重視"},
        {"chkSendToAllServer", "すべてのサーバーに送信する(&A)"},
        {"lblSSTPInfo", "「何か。(仮)」公式サイト(&U): "},
        {"chkUseHotkey", "Hotkeyを使用する(&K)"},
        {"fraKeys", "キー個別の設定"},
        {"lblHotkeyInfo(0)", "キー(&H):"},
        {"cmdHotkeyEdit", "編集(&E)"},
        {"lblHotkeyInfo(1)", "動作(&A):"},
        {"lblHotkeyInfo(2)", "ファイル(&F):"},
        {"cmdKeyModeFile", "..."},
        {"lblHotkeyInfo(3)", "オプション(&O):"},
        {"lblHotkeyInfo(4)", "ウィンドウ(&W):"},
        {"cmdHotkeyUpdate", "更新(&U)"},
        {"cmdHotkeyCancel", "中止(&A)"},
    };
    for (const Caption& c : captions) {
        // The ASSERT below ends the test on a missing widget, before caption() would be given a
        // null pointer.
        QWidget* w = f.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(caption(w), QString::fromUtf8(c.text)) << c.name;
    }
    // Each caption's accelerator reaches the field it names.
    const std::pair<const char*, QWidget*> buddies[] = {
        {"lblIndicatorInfo", f.sldLayerAlpha},     {"lblInfo(7)", f.cmbProfileAC},
        {"lblInfo(8)", f.cmbProfileDC},            {"lblSSTPInfo", f.txtURL},
        {"lblHotkeyInfo(0)", f.cmbKeys},           {"lblHotkeyInfo(1)", f.cmbAction},
        {"lblHotkeyInfo(2)", f.txtKeyModeFile},    {"lblHotkeyInfo(3)", f.txtKeyModeOptions},
        {"lblHotkeyInfo(4)", f.cmbWindowMode},
    };
    // These lookups need no null check of their own, since the caption loop above has already
    // found every label listed here.
    for (const auto& [label, field] : buddies)
        EXPECT_EQ(f.findChild<QLabel*>(QLatin1String(label))->buddy(), field) << label;

    // The visible text and the key kept in the tab's data are separate: SelectTab() and
    // selectedTabKey() work with the key, so captions can change without breaking callers. The
    // order also matters, because tab `i` shows frame `i`.
    const char* tabs[][2] = {{"全般", "tabGeneral"}, {"インジケータ", "tabIndicator"}, {"PowerProfile", "tabProfile"},
                             {"SSTP", "tabSSTP"}, {"Hotkey", "tabHotkey"}};
    ASSERT_EQ(f.tstOptions->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.tstOptions->tabText(i), QString::fromUtf8(tabs[i][0]));
        EXPECT_EQ(f.tstOptions->tabData(i).toString(), QLatin1String(tabs[i][1]));
    }
    EXPECT_EQ(f.tstOptions->objectName(), QStringLiteral("tstOptions"));

    // The order of these three lists is part of the stored format. The row in the key list is the
    // index into `ctx.Hotkeys`, the action row is stored as `KeyMode` and the window row as
    // `AppMode`, so moving an entry would change the meaning of saved slots.
    EXPECT_EQ(entries(f.cmbKeys), (QStringList{"[Fn]+[F4]", "(P1)", "(P2)", "(P3)"}));
    EXPECT_EQ(entries(f.cmbAction), (QStringList{"プログラムの実行", "スタンバイ", "休止状態"}));
    EXPECT_EQ(entries(f.cmbWindowMode), (QStringList{"非表示", "通常", "最小化", "最大化", "非アクティブ", "表示",
                                                     "最小化, 非アクティブ", "現状優先", "元の状態に戻す", "Windowsの規定値"}));
    // The slider works in percent, while the window's opacity is kept in steps of 1/255. The
    // translucency test below has the conversion.
    EXPECT_EQ(f.sldLayerAlpha->minimum(), 0);
    EXPECT_EQ(f.sldLayerAlpha->maximum(), 100);
    EXPECT_EQ(f.sldLayerAlpha->tickInterval(), 10);
    EXPECT_EQ(f.sldLayerAlpha->pageStep(), 5);
    EXPECT_EQ(f.sldLayerAlpha->singleStep(), 1);

    // Only that there is an address is checked, not which one. The lines after it check that the
    // field looks like a link: blue, underlined, with a hand cursor and no frame.
    EXPECT_FALSE(f.txtURL->text().isEmpty());
    EXPECT_EQ(f.txtURL->toolTip(), QStringLiteral("左クリックするとこのアドレスを開きます。右クリックで追加の処理が可能です。"));
    EXPECT_EQ(f.txtURL->palette().color(QPalette::Text), QColor(0, 0, 128));
    EXPECT_TRUE(f.txtURL->font().underline());
    EXPECT_EQ(f.txtURL->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(f.txtURL->hasFrame());

    // Enter presses OK and Esc presses Cancel here. Editing a hotkey moves both roles to other
    // buttons for a while.
    EXPECT_TRUE(f.cmdOK->isDefault());
    EXPECT_EQ(f.cancelButton(), f.cmdCancel);
}

// The starting tab depends on whether a profile editor is visible at that moment, not on which
// command opened the dialog.
TEST_F(FrmOptionTest, OpensOnGeneralUnlessTheProfileEditorIsOnScreen)
{
    // The menu command reaches the dialog through this hook, so it has to be set before
    // mnuOptions_Click is called.
    frmMain->actions.showOptions = [this] { ShowOptionsDialog(ctx, *frmMain); };
    ctx.CpuMaxClock = 600;
    ctx.CpuMinClock = 300;

    // From the menu with no editor open.
    mnuOptions_Click(ctx, *frmMain);
    // A QPointer turns null when its object is destroyed, which is how the test can later tell
    // that closing really deleted the dialog.
    QPointer<FrmOption> first = VisibleOptionsDialog(*frmMain);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->selectedTabKey(), QStringLiteral("tabGeneral"));
    EXPECT_EQ(VisibleFrame(*first), 0);
    // Opening again brings the open one forward, also from minimised (it has no task-list entry).
    first->setWindowState(Qt::WindowMinimized);
    mnuOptions_Click(ctx, *frmMain);
    EXPECT_EQ(frmMain->findChildren<FrmOption*>().size(), 1);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(first->isVisible());
    first->cmdCancel->click();
    // Closing deletes the dialog through a deferred-delete event. No event loop is running in the
    // test, so the event has to be delivered by hand before the pointer can be checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // From the editor's "規定値(&F)...", and from the menu while the editor is open.
    ShowProfileEditor(ctx, *frmMain);
    FrmProfile* editor = VisibleProfileEditor(*frmMain);
    ASSERT_NE(editor, nullptr);
    editor->cmdDefaults->click();
    QPointer<FrmOption> fromEditor = VisibleOptionsDialog(*frmMain);
    ASSERT_FALSE(fromEditor.isNull());
    EXPECT_EQ(fromEditor->selectedTabKey(), QStringLiteral("tabProfile"));
    // Frame 2 belongs to the third tab, "PowerProfile".
    EXPECT_EQ(VisibleFrame(*fromEditor), 2);
    fromEditor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The editor is still open here, so the plain menu command lands on the profile tab as well.
    mnuOptions_Click(ctx, *frmMain);
    EXPECT_EQ(VisibleOptionsDialog(*frmMain)->selectedTabKey(), QStringLiteral("tabProfile"));
    VisibleOptionsDialog(*frmMain)->close();

    // A closed editor no longer counts.
    editor->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mnuOptions_Click(ctx, *frmMain);
    EXPECT_EQ(VisibleOptionsDialog(*frmMain)->selectedTabKey(), QStringLiteral("tabGeneral"));
}

// Checks that tab index and frame index agree, and that the keyboard wraps round at both ends.
TEST_F(FrmOptionTest, TabsShowTheirFrameAndCtrlTabGoesRound)
{
    FrmOption& f = Open();
    for (int i = 0; i < 5; ++i) {
        f.tstOptions->setCurrentIndex(i);
        EXPECT_EQ(VisibleFrame(f), i);
    }
    // The loop leaves the last tab (4) selected, so going forward must wrap to 0, and going back
    // from 0 must wrap to 4. The keys are sent to a control inside the page, as they would be in
    // use, and not to the tab bar. Qt reports Shift+Tab as Key_Backtab.
    key(f.chkUseHotkey, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(f.tstOptions->currentIndex(), 0);
    key(f.chkShowTrayIcon, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.tstOptions->currentIndex(), 4);
}

// The lists hold four presets in rows 0 to 3 and then the profiles. Preset n is row n - 1 and
// profile n is row `LastPresetIndex` + n, so profile 1 is row 3 + 1 = 4.
TEST_F(FrmOptionTest, DefaultListsMapToPresetsAndProfiles)
{
    struct Case {
        bool acPreset;
        int16_t acSetting;
        bool dcPreset;
        int16_t dcSetting;
        // The rows expected in the mains and battery lists, where -1 means that nothing is
        // selected.
        int ac;
        int dc;
    };
    // Two profiles exist in each case, so rows 4 and 5 are the valid profile rows. The last case
    // guards the border between the two ranges: preset 5 would compute to row 4, which is the
    // first profile, and must select nothing instead.
    const Case cases[] = {
        // The store defaults: high power on mains, economy on battery.
        {true, 1, true, 2, 0, 1},
        {false, 1, true, 4, 4, 3},
        {false, 2, false, 2, 5, 5},
        // A profile past the last one falls back to the fastest preset on mains, the slowest on battery.
        {false, 3, false, 9, 2, 3},
        // Profile numbers start at 1.
        {false, 0, false, -2, 2, 3},
        // Preset 0 and presets past the four select nothing.
        {true, 0, true, 5, -1, -1},
    };
    for (const Case& c : cases) {
        FrmOption& f = Reopen([&] {
            // The spaces round the second name are there to show that the lists display names
            // trimmed.
            SetProfiles({QStringLiteral("Eco"), QStringLiteral("  Full  ")});
            SetDefaults(c.acPreset, c.acSetting, c.dcPreset, c.dcSetting);
        });
        EXPECT_EQ(f.LastPresetIndex, 3);
        const QStringList expected = {"ハイ パワー設定", "エコノミー設定", "最高パフォーマンス固定", "最低パフォーマンス固定", "Eco", "Full"};
        EXPECT_EQ(entries(f.cmbProfileAC), expected) << c.acSetting << " " << c.dcSetting;
        EXPECT_EQ(entries(f.cmbProfileDC), expected) << c.acSetting << " " << c.dcSetting;
        EXPECT_EQ(f.cmbProfileAC->currentIndex(), c.ac) << c.acSetting << " " << c.dcSetting;
        EXPECT_EQ(f.cmbProfileDC->currentIndex(), c.dc) << c.acSetting << " " << c.dcSetting;
    }
}

// The reverse of the mapping above: rows 0 to 3 are stored as preset row + 1, and later rows as
// profile row - 3. Row 5 thus becomes profile 2.
TEST_F(FrmOptionTest, OkStoresTheChosenDefaults)
{
    struct Case {
        int ac;
        int dc;
        bool acPreset;
        int16_t acSetting;
        bool dcPreset;
        int16_t dcSetting;
    };
    // With no row selected, -1 + 1 gives preset 0, which the test above shows as no selection
    // again, so an empty choice survives being stored and reopened.
    const Case cases[] = {
        {4, 3, false, 1, true, 4}, // the first profile; "最低パフォーマンス固定"
        {0, 5, true, 1, false, 2},
        {-1, -1, true, 0, true, 0}, // nothing chosen: a preset number that selects no mode
    };
    for (const Case& c : cases) {
        FrmOption& f = Reopen([&] { SetProfiles({QStringLiteral("Eco"), QStringLiteral("Full")}); });
        f.cmbProfileAC->setCurrentIndex(c.ac);
        f.cmbProfileDC->setCurrentIndex(c.dc);
        // OK closes the dialog, so from here on only `ctx` is read.
        f.cmdOK->click();
        EXPECT_EQ(ctx.env.UseDefault[1], c.acPreset) << c.ac;
        EXPECT_EQ(ctx.env.ProfileSetting[1], c.acSetting) << c.ac;
        EXPECT_EQ(ctx.env.UseDefault[0], c.dcPreset) << c.dc;
        EXPECT_EQ(ctx.env.ProfileSetting[0], c.dcSetting) << c.dc;
    }
    // A fallen-back default is stored as the preset it shows.
    FrmOption& f = Reopen([&] {
        // With no profiles, profile 3 is out of range for both power sources. Mains shows row 2
        // and battery row 3, which are stored as presets 3 and 4. The vectors below list battery
        // first.
        SetProfiles({});
        SetDefaults(false, 3, false, 3);
    });
    f.cmdOK->click();
    EXPECT_EQ(ctx.env.UseDefault, (std::vector<bool>{true, true}));
    EXPECT_EQ(ctx.env.ProfileSetting, (std::vector<int16_t>{4, 3}));
    // Nothing of it is applied or written now.
    EXPECT_TRUE(tp.longRun.changedModes.empty());
    EXPECT_EQ(tp.files.atomicWrites, 0);
}

TEST_F(FrmOptionTest, PresetEntriesFollowTheMenuCaptions)
{
    // The caption is changed before opening because the list is filled from the menu at that time.
    // The access key, "(&E)", is cut off in the list entry.
    frmMain->mnuLongRunEconomy->setText(QStringLiteral("省電力(&E)"));
    FrmOption& f = Open();
    EXPECT_EQ(f.cmbProfileAC->itemText(1), QStringLiteral("省電力"));
}

// The choice rests on the version number together with the platform number, which is 2 for the NT
// line and 1 for Windows 98.
TEST_F(FrmOptionTest, OnTheXpFamilyTheSystemChoosesTheDefaults)
{
    struct Case {
        OsVersionInfo os;
        bool listsEnabled;
        const char* message;
    };
    // Only version 5.1 locks the lists. The neighbours 5.2 and 5.0 are included so that a test on
    // the major version alone, or on "5.1 or later", would fail here.
    const Case cases[] = {
        {{5, 1, 0, 2, {}}, false, "OSによって自動制御されるため、設定の必要はありません。"},
        {{5, 2, 0, 2, {}}, true, "電源状態ごとの規定値を選択してください。"},
        {{5, 0, 0, 2, {}}, true, "電源状態ごとの規定値を選択してください。"},
        {{4, 10, 0, 1, {}}, true, "電源状態ごとの規定値を選択してください。"},
    };
    for (const Case& c : cases) {
        // The version is read while the dialog opens, so it has to be set before Reopen().
        tp.os.info = c.os;
        FrmOption& f = Reopen();
        EXPECT_EQ(f.lblInfo[6]->text(), QString::fromUtf8(c.message)) << c.os.minorVersion;
        for (QWidget* w : std::initializer_list<QWidget*>{f.cmbProfileAC, f.cmbProfileDC, f.lblInfo[6], f.lblInfo[7], f.lblInfo[8]})
            EXPECT_EQ(w->isEnabled(), c.listsEnabled) << w->objectName().toStdString();
        // A locked list is also given the button colour as its background, so the palette has to
        // follow the enabled state in both directions.
        const QColor expected = QApplication::palette().color(c.listsEnabled ? QPalette::Base : QPalette::Button);
        EXPECT_EQ(f.cmbProfileAC->palette().color(QPalette::Base), expected);
    }
}

// Where the system has no layered windows, opening the dialog already corrects the records,
// without waiting for OK.
TEST_F(FrmOptionTest, WithoutLayeredWindowsTranslucencyIsOffAndLocked)
{
    tp.os.info = {4, 10, 0, 1, {}}; // Windows 98
    FrmOption& f = Reopen([&] {
        // Both values are the opposite of what is expected, so the checks cannot pass on values
        // that were there before.
        ctx.env.DrawLayered = true;
        ctx.env.LayerAlpha = 40;
    });
    EXPECT_FALSE(f.chkUseLayeredWindow->isChecked());
    EXPECT_FALSE(f.chkUseLayeredWindow->isEnabled());
    EXPECT_FALSE(f.sldLayerAlpha->isEnabled());
    EXPECT_FALSE(f.lblIndicatorInfo->isEnabled());
    EXPECT_EQ(f.sldLayerAlpha->value(), 100);
    // OK has not been pressed yet; the correction comes from the opening itself.
    EXPECT_FALSE(ctx.env.DrawLayered);
    EXPECT_EQ(ctx.env.LayerAlpha, 100);
    f.cmdOK->click();
    EXPECT_FALSE(ctx.env.DrawLayered);
    EXPECT_EQ(ctx.env.LayerAlpha, 100);
}

// Translucency is a live preview written straight to the records, so Cancel has nothing to roll
// back.
TEST_F(FrmOptionTest, TranslucencyTakesEffectAtOnceAndStaysAfterCancel)
{
    FrmOption& f = Open();
    ASSERT_TRUE(f.chkUseLayeredWindow->isChecked());
    EXPECT_TRUE(f.sldLayerAlpha->isEnabled());
    // 75 percent of 255 is 191.25, and the fraction is dropped, hence 191/255 below. Likewise 50
    // percent gives 127.5 and becomes 127/255.
    EXPECT_EQ(f.sldLayerAlpha->value(), 75);
    // Opening applies the loaded state once more.
    EXPECT_DOUBLE_EQ(indicator->windowOpacity(), 191 / 255.0);
    EXPECT_TRUE(frmMain->mnuUseLayeredWindow->isChecked());

    f.sldLayerAlpha->setValue(50);
    EXPECT_EQ(ctx.env.LayerAlpha, 50);
    EXPECT_DOUBLE_EQ(indicator->windowOpacity(), 127 / 255.0);

    // Switching translucency off makes the indicator fully opaque but leaves `LayerAlpha` at 50,
    // which is why switching it on again later returns to the same level.
    f.chkUseLayeredWindow->click();
    EXPECT_FALSE(ctx.env.DrawLayered);
    EXPECT_DOUBLE_EQ(indicator->windowOpacity(), 1.0);
    EXPECT_FALSE(frmMain->mnuUseLayeredWindow->isChecked());
    EXPECT_FALSE(f.sldLayerAlpha->isEnabled());
    EXPECT_FALSE(f.lblIndicatorInfo->isEnabled());
    // The log line shows that the check box acts through the main window's menu command, which
    // keeps the menu's check mark in step with the dialog.
    EXPECT_TRUE(newLog().contains(QStringLiteral("User\tfrmMain: (mnuUseLayeredWindow_Click) , -> Checked; False")));

    f.cmdCancel->click();
    EXPECT_FALSE(ctx.env.DrawLayered);
    EXPECT_EQ(ctx.env.LayerAlpha, 50);
    EXPECT_DOUBLE_EQ(indicator->windowOpacity(), 1.0);

    // On again, from a fresh opening: the level shows as it was left.
    FrmOption& again = Open();
    EXPECT_FALSE(again.chkUseLayeredWindow->isChecked());
    EXPECT_FALSE(again.sldLayerAlpha->isEnabled());
    again.chkUseLayeredWindow->click();
    EXPECT_TRUE(ctx.env.DrawLayered);
    EXPECT_DOUBLE_EQ(indicator->windowOpacity(), 127 / 255.0);
}

// Sending to all servers can be chosen only while SSTP is on and Direct SSTP is selected. Both
// conditions have to be looked at again when either changes.
TEST_F(FrmOptionTest, SendToAllServersOnlyWithDirectSstp)
{
    // Option 0 is SEND/1.1 and option 1 is Direct SSTP, so the stored flag and the option index
    // match: false selects 0 and true selects 1.
    FrmOption& f = Reopen([&] { ctx.env.TryDirectSSTP = false; });
    EXPECT_TRUE(f.optSSTPSwitch[0]->isChecked());
    EXPECT_FALSE(f.chkSendToAllServer->isEnabled());
    f.optSSTPSwitch[1]->click();
    EXPECT_TRUE(f.chkSendToAllServer->isEnabled());
    f.optSSTPSwitch[0]->click();
    EXPECT_FALSE(f.chkSendToAllServer->isEnabled());

    // SSTP off locks the options; on again with SEND/1.1 keeps sending to all locked.
    f.chkUseSSTP->click();
    for (QWidget* w : std::initializer_list<QWidget*>{f.fraSSTPOptions, f.fraSSTPProtocol, f.optSSTPSwitch[0], f.optSSTPSwitch[1],
                                                      f.chkSendToAllServer})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Switching SSTP back on must not simply enable everything: the protocol choice decides about
    // this one box again.
    f.chkUseSSTP->click();
    EXPECT_TRUE(f.optSSTPSwitch[1]->isEnabled());
    EXPECT_FALSE(f.chkSendToAllServer->isEnabled());

    // Opened with SSTP off, nothing of it is usable.
    FrmOption& off = Reopen([&] {
        ctx.env.UseSSTP = false;
        ctx.env.TryDirectSSTP = true;
    });
    EXPECT_FALSE(off.fraSSTPOptions->isEnabled());
    EXPECT_FALSE(off.chkSendToAllServer->isEnabled());
    // The stored protocol is still shown while it is locked, so it is not lost when SSTP is off.
    EXPECT_TRUE(off.optSSTPSwitch[1]->isChecked());
}

// OK does not write these settings into the records by itself. It runs the main window's commands,
// so the menu, the indicator and the log are updated by the same code as a click in the menu.
TEST_F(FrmOptionTest, OkAppliesEverySettingThroughItsCommand)
{
    FrmOption& f = Open();
    f.chkShowTrayIcon->setChecked(false);
    f.chkDebugInterface->setChecked(true);
    f.optIndicatorPos[3]->setChecked(true);
    f.chkShowTopMost->setChecked(false);
    f.chkShowLongRunInfo->setChecked(false);
    f.chkSendToAllServer->setChecked(false);
    f.optSSTPSwitch[0]->setChecked(true);
    f.chkUseSSTP->setChecked(false);
    f.chkUseHotkey->setChecked(false);
    f.cmdOK->click();

    const EnvSettings& e = ctx.env;
    EXPECT_FALSE(e.ShowTrayIcon);
    EXPECT_TRUE(e.EnableDebugInterface);
    EXPECT_EQ(e.Position, 3);
    EXPECT_FALSE(e.ShowTopMost);
    EXPECT_FALSE(e.ShowLongRunInfo);
    EXPECT_FALSE(e.SendToAllServer);
    EXPECT_FALSE(e.TryDirectSSTP);
    EXPECT_FALSE(e.UseSSTP);
    EXPECT_FALSE(e.UseHotkeys);
    // The menu shows what the commands applied.
    EXPECT_FALSE(frmMain->mnuShowTrayIcon->isChecked());
    EXPECT_TRUE(frmMain->mnuIndicatorPosList[3]->isChecked());
    EXPECT_FALSE(frmMain->mnuShowTopMost->isChecked());
    EXPECT_FALSE(indicator->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The menu lists the protocols in the opposite order to the dialog: the dialog's option 0,
    // SEND/1.1, is menu item 1.
    EXPECT_TRUE(frmMain->mnuSSTPProtocolList[1]->isChecked());
    EXPECT_FALSE(frmMain->mnuUseSSTP->isChecked());
    EXPECT_FALSE(frmMain->mnuSSTPProtocol->menuAction()->isEnabled());
    EXPECT_FALSE(frmMain->mnuUseHotkey->isChecked());

    const QStringList log = newLog();
    // The steps of OK in the order they must appear, with the settings applied before the dialog
    // starts to unload. Whole lines are compared, but other lines may stand between them.
    const QStringList order = {
        "Application\tfrmOption: (cmdOK_Click) Operation started.",
        "Application\tfrmOption: (UpdateEnv) Operation started.",
        "User\tfrmMain: (mnuShowTrayIcon_Click) , -> Checked; False",
        "User\tfrmMain: (mnuIndicatorPosList_Click) Index: 3",
        "User\tfrmMain: (mnuShowTopMost_Click) , -> Checked; False",
        "User\tfrmMain: (mnuShowLongRunInfo_Click) , -> Checked; False",
        "User\tfrmMain: (mnuSendToAllServer_Click) , -> Checked; False",
        "User\tfrmMain: (mnuSSTPProtocolList_Click) , -> Checked; True",
        "User\tfrmMain: (mnuUseSSTP_Click) , -> Checked; False",
        "User\tfrmMain: (mnuUseHotkey_Click) , -> Checked; False",
        "Application\tfrmOption: (UpdateEnv) Operation completed.",
        "Application\tfrmOption: (QueryUnload) Operation started.",
        "Application\tfrmOption: (QueryUnload) Operation completed.",
        "Application\tfrmOption: (cmdOK_Click) Operation completed.",
    };
    qsizetype at = -1;
    for (const QString& line : order) {
        const qsizetype next = log.indexOf(line, at + 1);
        EXPECT_GT(next, at) << line.toStdString() << "\n" << log.join(u'\n').toStdString();
        // A line that is not found gives -1. Keeping the larger value holds the old position, so
        // one missing line fails alone and the rest are still looked for in the right part of the
        // log.
        at = std::max(at, next);
    }
    EXPECT_EQ(tp.files.atomicWrites, 0);
    EXPECT_EQ(VisibleOptionsDialog(*frmMain), nullptr);
}

// Covers the settings that wait for OK, leaving by the button and by the keyboard in turn.
TEST_F(FrmOptionTest, CancelAndEscapeLeaveTheSettings)
{
    for (const bool escape : {false, true}) {
        // A copy and not a reference, since it has to keep the values from before the dialog was
        // used.
        const EnvSettings before = ctx.env;
        FrmOption& f = Open();
        f.chkShowTrayIcon->setChecked(false);
        f.optIndicatorPos[2]->setChecked(true);
        f.chkUseHotkey->setChecked(false);
        if (escape)
            key(f.chkShowTrayIcon, Qt::Key_Escape);
        else
            f.cmdCancel->click();
        EXPECT_EQ(VisibleOptionsDialog(*frmMain), nullptr);
        EXPECT_EQ(ctx.env.ShowTrayIcon, before.ShowTrayIcon);
        EXPECT_EQ(ctx.env.Position, before.Position);
        EXPECT_EQ(ctx.env.UseHotkeys, before.UseHotkeys);
        const QStringList log = newLog();
        // Esc leaves the same line as the button, so both ways out run the same handler.
        EXPECT_TRUE(log.contains(QStringLiteral("Application\tfrmOption: (cmdCancel_Click)"))) << escape;
        EXPECT_TRUE(log.contains(QStringLiteral("Application\tfrmOption: (QueryUnload) Operation completed."))) << escape;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Walks the Hotkey page through its two states. While browsing, a key can be chosen but its fields
// are locked; while editing, the fields are open and everything that would leave the slot is
// locked, so a half-typed entry cannot be left behind unnoticed.
TEST_F(FrmOptionTest, HotkeySlotsBrowseAndEdit)
{
    FrmOption& f = Open();
    f.SelectTab(QStringLiteral("tabHotkey"));
    // Browse: slot 0 of a fresh store is hibernate; the edit fields are locked.
    EXPECT_EQ(f.cmbKeys->currentIndex(), 0);
    EXPECT_EQ(f.cmbAction->currentIndex(), 2);
    EXPECT_EQ(f.cmbWindowMode->currentIndex(), 5);
    for (QWidget* w : std::initializer_list<QWidget*>{f.tstOptions, f.cmdOK, f.cmdCancel, f.chkUseHotkey, f.cmbKeys, f.cmdHotkeyEdit})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{f.cmdHotkeyUpdate, f.cmdHotkeyCancel, f.cmbAction, f.txtKeyModeFile,
                                                      f.cmdKeyModeFile, f.txtKeyModeOptions, f.cmbWindowMode, f.lblHotkeyInfo[1]})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

    // Edit slot 1: a program; the dialog cannot be left or switched meanwhile.
    f.cmbKeys->setCurrentIndex(1);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test has to emit it itself to make the dialog load the slot.
    Q_EMIT f.cmbKeys->activated(1);
    EXPECT_EQ(f.cmbAction->currentIndex(), 0);
    f.cmdHotkeyEdit->click();
    for (QWidget* w : std::initializer_list<QWidget*>{f.tstOptions, f.cmdOK, f.cmdCancel, f.chkUseHotkey, f.cmbKeys, f.cmdHotkeyEdit})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{f.cmdHotkeyUpdate, f.cmdHotkeyCancel, f.cmbAction, f.txtKeyModeFile,
                                                      f.cmdKeyModeFile, f.txtKeyModeOptions, f.cmbWindowMode})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // Enter and Esc now belong to the edit: they press "更新(&U)" and "中止(&A)" instead of the
    // dialog's OK and Cancel.
    EXPECT_TRUE(f.cmdHotkeyUpdate->isDefault());
    EXPECT_FALSE(f.cmdOK->isDefault());
    EXPECT_EQ(f.cancelButton(), f.cmdHotkeyCancel);
    // Switching pages by keyboard has to be blocked too; disabling the tab bar is only half of it.
    key(f.txtKeyModeFile, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(f.selectedTabKey(), QStringLiteral("tabHotkey"));

    // Standby and hibernate need no program; running one does.
    struct Action {
        int index;
        // Whether the program's fields can be used with this action.
        bool fields;
    };
    // The action that runs a program comes last on purpose, because the typing below needs the
    // fields unlocked.
    for (const Action a : {Action{1, false}, Action{2, false}, Action{0, true}}) {
        f.cmbAction->setCurrentIndex(a.index);
        Q_EMIT f.cmbAction->activated(a.index);
        for (QWidget* w : std::initializer_list<QWidget*>{f.txtKeyModeFile, f.cmdKeyModeFile, f.txtKeyModeOptions,
                                                          f.cmbWindowMode, f.lblHotkeyInfo[2], f.lblHotkeyInfo[4]})
            EXPECT_EQ(w->isEnabled(), a.fields) << a.index << " " << w->objectName().toStdString();
        EXPECT_EQ(f.txtKeyModeFile->palette().color(QPalette::Base),
                  QApplication::palette().color(a.fields ? QPalette::Base : QPalette::Button));
    }

    f.txtKeyModeFile->setText(QStringLiteral("/usr/bin/xterm"));
    f.txtKeyModeOptions->setText(QStringLiteral("-e top"));
    f.cmbWindowMode->setCurrentIndex(3);
    key(f.txtKeyModeOptions, Qt::Key_Return); // Enter presses "更新(&U)"
    // The update writes straight into slot 1 of the records: row 0 of the actions and row 3 of the
    // window modes are stored as they are.
    EXPECT_EQ(ctx.Hotkeys[1].KeyMode, 0);
    EXPECT_EQ(ctx.Hotkeys[1].AppPath, QStringLiteral("/usr/bin/xterm"));
    EXPECT_EQ(ctx.Hotkeys[1].AppOptions, QStringLiteral("-e top"));
    EXPECT_EQ(ctx.Hotkeys[1].AppMode, 3);
    EXPECT_TRUE(f.tstOptions->isEnabled());
    EXPECT_TRUE(f.cmdOK->isDefault());
    EXPECT_TRUE(newLog().contains(QStringLiteral("Application\tfrmOption: (UpdateHotkeys) Operation completed.")));

    // "中止(&A)" (or Esc) stores nothing; the fields keep the typing until a key is chosen again.
    f.cmdHotkeyEdit->click();
    f.cmbAction->setCurrentIndex(1);
    f.txtKeyModeFile->setText(QStringLiteral("/bin/false"));
    // Esc ends only the edit here, so the dialog has to stay open.
    key(f.txtKeyModeFile, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
    EXPECT_TRUE(f.tstOptions->isEnabled());
    EXPECT_EQ(ctx.Hotkeys[1].KeyMode, 0);
    EXPECT_EQ(ctx.Hotkeys[1].AppPath, QStringLiteral("/usr/bin/xterm"));
    EXPECT_EQ(f.txtKeyModeFile->text(), QStringLiteral("/bin/false"));
    // Choosing the same key again reloads the slot from the records and so throws away the
    // abandoned typing.
    Q_EMIT f.cmbKeys->activated(1);
    EXPECT_EQ(f.txtKeyModeFile->text(), QStringLiteral("/usr/bin/xterm"));

    // A stored slot stays when the dialog is cancelled.
    f.cmdCancel->click();
    EXPECT_EQ(ctx.Hotkeys[1].AppPath, QStringLiteral("/usr/bin/xterm"));
}

// With hotkeys off, the key list and its edit button are locked. Switching them on returns to
// browsing and not to editing.
TEST_F(FrmOptionTest, HotkeysOffLockTheKeyList)
{
    FrmOption& f = Reopen([&] { ctx.env.UseHotkeys = false; });
    f.SelectTab(QStringLiteral("tabHotkey"));
    EXPECT_FALSE(f.chkUseHotkey->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{f.fraKeys, f.lblHotkeyInfo[0], f.cmbKeys, f.cmdHotkeyEdit})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(f.cmbKeys->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    f.chkUseHotkey->click();
    EXPECT_TRUE(f.cmbKeys->isEnabled());
    EXPECT_TRUE(f.cmdHotkeyEdit->isEnabled());
    // The edit fields stay locked until "編集(&E)".
    EXPECT_FALSE(f.txtKeyModeFile->isEnabled());
}

// The chosen path goes into the text field alone; the slot changes only when the edit is
// confirmed.
TEST_F(FrmOptionTest, FileButtonFillsTheFileField)
{
    FrmOption& f = Open();
    f.SelectTab(QStringLiteral("tabHotkey"));
    f.cmbKeys->setCurrentIndex(1);
    Q_EMIT f.cmbKeys->activated(1);
    f.cmdHotkeyEdit->click();
    f.txtKeyModeFile->setText(QStringLiteral("/usr/bin/old"));

    tp.services.chosenFile = QString(); // cancelled
    f.cmdKeyModeFile->click();
    // An ASSERT, because the next lines read the first recorded request. They show that the
    // chooser belongs to the dialog and starts from the path already in the field.
    ASSERT_EQ(tp.services.choices.size(), 1u);
    EXPECT_EQ(tp.services.choices[0].parent, &f);
    EXPECT_EQ(tp.services.choices[0].startPath, QStringLiteral("/usr/bin/old"));
    EXPECT_EQ(f.txtKeyModeFile->text(), QStringLiteral("/usr/bin/old"));

    tp.services.chosenFile = QStringLiteral("/opt/tools/my player");
    // The path contains a space and has to arrive unchanged, without quotes or splitting.
    f.cmdKeyModeFile->click();
    EXPECT_EQ(f.txtKeyModeFile->text(), QStringLiteral("/opt/tools/my player"));
    // Only "更新(&U)" stores it.
    EXPECT_TRUE(ctx.Hotkeys[1].AppPath.isEmpty());
    f.cmdHotkeyUpdate->click();
    EXPECT_EQ(ctx.Hotkeys[1].AppPath, QStringLiteral("/opt/tools/my player"));
}

// A left press opens the address, a right click copies it, and the keyboard cannot change it.
TEST_F(FrmOptionTest, LinkFieldOpensCopiesAndCannotBeTypedInto)
{
    FrmOption& f = Open();
    f.SelectTab(QStringLiteral("tabSSTP"));
    struct Case {
        const char* text;
        const char* opened;
    };
    // Text with an "@" is taken as a mail address and gets "mailto:" in front, unless it already
    // has a scheme. The third case proves the exception, and its address stays in the field for
    // the checks that follow.
    const Case cases[] = {
        {"http://nanika.example.org/", "http://nanika.example.org/"},
        {"webmaster@example.org", "mailto:webmaster@example.org"},
        {"http://user@example.org/", "http://user@example.org/"},
    };
    for (const Case& c : cases) {
        f.txtURL->setText(QString::fromUtf8(c.text));
        tp.services.opened.clear();
        // The address opens on the press, not on the release. The text is highlighted only while
        // the button is held down.
        mouse(f.txtURL, QEvent::MouseButtonPress, Qt::LeftButton);
        EXPECT_EQ(tp.services.opened, QStringList{QString::fromUtf8(c.opened)}) << c.text;
        EXPECT_EQ(f.txtURL->selectedText(), QString::fromUtf8(c.text));
        mouse(f.txtURL, QEvent::MouseButtonRelease, Qt::LeftButton);
        EXPECT_FALSE(f.txtURL->hasSelectedText());
    }

    tp.services.opened.clear();
    mouse(f.txtURL, QEvent::MouseButtonPress, Qt::RightButton);
    mouse(f.txtURL, QEvent::MouseButtonRelease, Qt::RightButton);
    // The clipboard record holds exactly one entry, so a full right click copies once and the left
    // clicks before it copied nothing.
    EXPECT_EQ(tp.services.clipboard, QStringList{QStringLiteral("http://user@example.org/")});
    EXPECT_TRUE(tp.services.opened.isEmpty());

    // Events are sent to the field directly, so the result does not depend on the test window
    // being active or having the focus.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(f.txtURL, &typed);
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(f.txtURL, &erase);
    EXPECT_EQ(f.txtURL->text(), QStringLiteral("http://user@example.org/"));

    // The focus selects the whole address, and losing it clears the selection.
    QFocusEvent in(QEvent::FocusIn, Qt::ShortcutFocusReason);
    QApplication::sendEvent(f.txtURL, &in);
    EXPECT_EQ(f.txtURL->selectedText(), f.txtURL->text());
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(f.txtURL, &out);
    EXPECT_FALSE(f.txtURL->hasSelectedText());
}

// Positions run from 0 to 3. The values -1 and 4 lie just outside the range and fall back to 0,
// while 2 shows that a valid value is kept.
TEST_F(FrmOptionTest, PositionOutOfRangeSelectsTopLeft)
{
    for (const int stored : {-1, 4, 2}) {
        FrmOption& f = Reopen([&] { ctx.env.Position = int16_t(stored); });
        const int expected = stored == 2 ? 2 : 0;
        // All four buttons are checked, so a case with none or the wrong one selected fails as
        // well.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(f.optIndicatorPos[std::size_t(i)]->isChecked(), i == expected) << stored << " " << i;
    }
}

} // namespace
} // namespace nembra
