#include "profiles/ProfileMenu.h"

#include "core/AppContext.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"
#include "power/LongRunModes.h"
#include "shell/ControlName.h"
#include "shell/FrmMain.h"

#include <QAction>
#include <QMenu>

#include <functional>
#include <stdexcept>

namespace nembra {

namespace {

const QString kModule = QStringLiteral("mdlCommon");
const QString kProcedure = QStringLiteral("SetProfileMenu");

// The run time's number for a menu that is not there.
constexpr int kObjectNotSet = 91;

QMenu& LongRunMenu(FrmMain& frmMain)
{
    if (!frmMain.mnuLongRun)
        throw ProgramError(kObjectNotSet, QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。"));
    return *frmMain.mnuLongRun;
}

QAction* Element(FrmMain& frmMain, std::size_t index)
{
    if (index >= frmMain.mnuProfileList.size() || !frmMain.mnuProfileList[index])
        throw ProgramError(err::ControlArrayElementMissing);
    return frmMain.mnuProfileList[index];
}

// A missing family element skips the one step that needed it; the rebuild goes on.
void Step(const std::function<void()>& step)
{
    try {
        step();
    } catch (const ProgramError& e) {
        if (e.number() != err::ControlArrayElementMissing)
            throw;
    }
}

void SetSubmenuVisible(FrmMain& frmMain, bool visible)
{
    LongRunMenu(frmMain).menuAction()->setVisible(visible);
}

// One handler on the submenu serves every element: a connection of each item's own costs some
// 130 bytes an item, which a store of ten thousand profiles feels.
void WireElements(AppContext& ctx, FrmMain& frmMain, QMenu& menu)
{
    static const char* const kWired = "nembraProfileItemsWired";
    if (menu.property(kWired).toBool())
        return;
    menu.setProperty(kWired, true);
    QObject::connect(&menu, &QMenu::triggered, &menu, [&ctx, &frmMain](QAction* item) {
        bool numbered = false;
        const int index = item->data().toInt(&numbered);
        // Element 0 has its own handler; every other item of the submenu is no element.
        if (!numbered || index < 1 || std::size_t(index) >= frmMain.mnuProfileList.size()
            || frmMain.mnuProfileList[std::size_t(index)] != item)
            return;
        // A click does not move the check mark; the poll loop sets it from the processor's range.
        item->setChecked(!item->isChecked());
        mnuProfileList_Click(ctx, int16_t(index));
    });
}

// The new item goes straight after the family's last element, so the family stays together
// behind the submenu's last separator.
QAction* CreateElement(AppContext& ctx, FrmMain& frmMain, int index, const QString& caption)
{
    QMenu* menu = &LongRunMenu(frmMain);
    auto* item = new QAction(caption, menu);
    item->setObjectName(ControlName("mnuProfileList", index));
    item->setCheckable(true);
    item->setChecked(false);

    const QList<QAction*> actions = menu->actions();
    const qsizetype last = frmMain.mnuProfileList.empty() ? -1 : actions.indexOf(frmMain.mnuProfileList.back());
    if (last >= 0 && last + 1 < actions.size())
        menu->insertAction(actions[last + 1], item);
    else
        menu->addAction(item);

    item->setData(index);
    WireElements(ctx, frmMain, *menu);

    if (frmMain.mnuProfileList.size() <= std::size_t(index))
        frmMain.mnuProfileList.resize(std::size_t(index) + 1, nullptr);
    frmMain.mnuProfileList[std::size_t(index)] = item;
    return item;
}

} // namespace

QString ProfileMenuCaption(const QString& name, int index)
{
    if (index >= 1 && index <= 9)
        return name + QStringLiteral("(&") + QString::number(index) + u')';
    // From 10 the letters A to Z follow, and 36 takes the next code, '['.
    if (index >= 10 && index <= 36)
        return name + QStringLiteral("(&") + QChar(char16_t(index + 55)) + u')';
    return name;
}

void SetProfileMenu(AppContext& ctx, FrmMain& frmMain)
{
    LogScope scope(ctx, kModule, kProcedure);
    // The items are made anew: the tick sets every one of them again.
    ctx.poll.ProfileChecks.clear();
    ctx.poll.LongRunItemsEnabled = -1;
    try {
        Step([&] { SetSubmenuVisible(frmMain, false); });
        Step([&] {
            QAction* placeholder = Element(frmMain, 0);
            placeholder->setVisible(true);
            placeholder->setText(QStringLiteral("(PowerProfile 設定なし)"));
            placeholder->setEnabled(false);
        });
        for (std::size_t i = 1; i < frmMain.mnuProfileList.size(); ++i)
            Step([&] { delete Element(frmMain, i); });
        if (!frmMain.mnuProfileList.empty())
            frmMain.mnuProfileList.resize(1);
        Step([&] { SetSubmenuVisible(frmMain, true); });

        const auto& profiles = ctx.Profiles;
        if (profiles.size() >= 2 && !profiles.at(1).Name.isEmpty()) {
            Step([&] { Element(frmMain, 0)->setVisible(false); });
            for (std::size_t i = 1; i < profiles.size(); ++i) {
                if (profiles.at(i).Name.isEmpty())
                    break; // profiles behind a gap get no item
                QAction* item = CreateElement(ctx, frmMain, int(i), ProfileMenuCaption(profiles.at(i).Name, int(i)));
                item->setVisible(true);
                item->setEnabled(true);
                item->setChecked(false);
            }
        }
    } catch (const ProgramError& e) {
        OnErrorProc(ctx, e.number(), e.description(), kModule, kProcedure);
    } catch (const std::out_of_range&) {
        OnErrorProc(ctx, err::SubscriptOutOfRange, ErrorDescription(err::SubscriptOutOfRange), kModule, kProcedure);
    }
    scope.complete();
}

} // namespace nembra
