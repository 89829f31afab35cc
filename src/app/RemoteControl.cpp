/*
 * Takes one line from the instance socket, runs the command it names and builds the one-line
 * answer. AnswerRemoteLine has it parsed, logs it unless it is a raise, and hands it to
 * RunRemoteRequest, which deals with quit and raise at once and sends the rest to a helper only
 * when the settings are loaded and no error is being handled. The helpers work through the items
 * and handlers of frmMain's menu, so a remote command meets the same enabled states and refusals
 * as a click. Everything reports through RemoteReply; success means the effect was checked where
 * the code can see it.
 */
#include "app/RemoteControl.h"

#include "app/Shutdown.h"
#include "core/AppContext.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"
#include "power/LongRunModes.h"
#include "shell/FrmMain.h"
#include "shell/MenuCommands.h"

#include <QAction>
#include <QTimer>

namespace nembra {

namespace {

const QString kModule = QStringLiteral("mdlCommon");

RemoteReply Ok(const QString& text)
{
    return {true, text};
}

RemoteReply Error(const QString& text)
{
    return {false, text};
}

// The menu's own item runs: its handler, its log entry and its error trap, as a click would.
RemoteReply Choose(AppContext& ctx, QAction* item, const QString& what)
{
    // A null item comes from Profile, when the menu list is shorter than the profile list.
    if (!item)
        return Error(what + QStringLiteral(": no such menu item"));
    // QAction::trigger does nothing on a disabled item, so without this test the reply would claim
    // success.
    if (!item->isEnabled())
        return Error(what + QStringLiteral(": the command is not available now"));
    // lastRefusal keeps the kind from the last processor change. It is cleared first, so that a
    // value other than 0 after the trigger can only come from this command.
    ctx.notices.lastRefusal = 0;
    item->trigger();
    if (ctx.notices.lastRefusal != 0)
        return Error(what + QStringLiteral(": ") + RefusalReason(ctx.notices.lastRefusal));
    return Ok(what + QStringLiteral(" set"));
}

RemoteReply Mode(AppContext& ctx, FrmMain& frmMain, const QString& word)
{
    // Pairs each word with a pointer to the FrmMain member holding its item: "economy" picks
    // mnuLongRunEconomy and, if taken, answers "mode economy set". The words must match those
    // IsModeWord accepts, or a parsed request ends as an unknown mode.
    struct Preset {
        const char* word;
        QAction* FrmMain::*item;
    };
    static const Preset presets[] = {{"high", &FrmMain::mnuLongRunPerformance},
                                     {"economy", &FrmMain::mnuLongRunEconomy},
                                     {"max", &FrmMain::mnuLongRunMax},
                                     {"min", &FrmMain::mnuLongRunMin}};
    for (const Preset& p : presets)
        if (word == QLatin1String(p.word))
            return Choose(ctx, frmMain.*p.item, QStringLiteral("mode ") + word);
    return Error(QStringLiteral("unknown mode ") + word);
}

RemoteReply Profile(AppContext& ctx, FrmMain& frmMain, const QString& name)
{
    // The menu has an item for every profile up to the first without a name.
    QStringList names;
    // Element 0 is the placeholder, so the search starts at 1, and the same index serves the menu
    // list. With names "Quiet", "", "Fast" at 1 to 3 the loop stops at 2: "Fast" is not found and
    // the reply lists only "Quiet". Of two equal names the first wins.
    for (std::size_t i = 1; i < ctx.Profiles.size() && !ctx.Profiles[i].Name.isEmpty(); ++i) {
        if (ctx.Profiles[i].Name == name) {
            QAction* item = i < frmMain.mnuProfileList.size() ? frmMain.mnuProfileList[i] : nullptr;
            return Choose(ctx, item, QStringLiteral("PowerProfile ") + name);
        }
        names << ctx.Profiles[i].Name;
    }
    if (names.isEmpty())
        return Error(QStringLiteral("no PowerProfile named ") + name + QStringLiteral(" (there are none)"));
    return Error(QStringLiteral("no PowerProfile named ") + name + QStringLiteral(" (there are: ")
                 + names.join(QStringLiteral(", ")) + u')');
}

RemoteReply Indicator(FrmMain& frmMain, const QString& word)
{
    QAction* item = frmMain.mnuIndicator;
    const bool shown = item->isChecked();
    // Any word but "toggle" and "show" counts as hide; the parser has already limited the words to
    // three.
    const bool wanted = word == QLatin1String("toggle") ? !shown : word == QLatin1String("show");
    const auto state = [](bool on) { return on ? QStringLiteral("shown") : QStringLiteral("hidden"); };
    if (wanted == shown)
        return Ok(QStringLiteral("the indicator is already ") + state(shown));
    item->trigger();
    // The handler may put the check mark back, so the item is read again instead of trusting the
    // trigger.
    if (item->isChecked() != wanted)
        return Error(QStringLiteral("the indicator stays ") + state(shown)
                     + (wanted ? QString() : QStringLiteral(": there is no notification area to bring it back from")));
    return Ok(QStringLiteral("the indicator is ") + state(wanted));
}

RemoteReply Sleep(AppContext& ctx, FrmMain& frmMain, bool hibernate)
{
    QAction* item = hibernate ? frmMain.mnuHibernate : frmMain.mnuStandby;
    const QString what = hibernate ? QStringLiteral("hibernation") : QStringLiteral("standby");
    if (!item->isEnabled())
        return Error(what + QStringLiteral(": the command is not available now"));
    const char* procedure = hibernate ? "mnuHibernate_Click" : "mnuStandby_Click";
    bool slept = false;
    // The handler is called directly, not through the item, because its return value tells whether
    // the machine slept. That bypasses the item's own error trap, so a ProgramError is caught here
    // and reported under the handler's name; slept then stays false.
    try {
        slept = hibernate ? mnuHibernate_Click(ctx, frmMain) : mnuStandby_Click(ctx, frmMain);
    } catch (const ProgramError& e) {
        OnErrorProc(ctx, e.number(), e.description(), QStringLiteral("frmMain"), QLatin1String(procedure));
    }
    if (!slept)
        return Error(what + QStringLiteral(": the system refused or did not sleep (see the debug log)"));
    return Ok(what + QStringLiteral(": the machine slept and has woken"));
}

} // namespace

RemoteReply RunRemoteRequest(AppContext& ctx, const RemoteRequest& request, bool* endsProgram)
{
    using Kind = RemoteRequest::Kind;
    auto* frmMain = qobject_cast<FrmMain*>(ctx.forms.frmMain.data());
    // Handled before the start-up test below, because RequestTermination copes by itself with
    // settings that are not loaded yet.
    if (request.kind == Kind::Quit) {
        if (endsProgram)
            *endsProgram = true;
        // After the answer has gone: the end never returns.
        QTimer::singleShot(0, [&ctx] { RequestTermination(ctx); });
        return Ok(QStringLiteral("ending: the settings and the log are saved"));
    }
    if (request.kind == Kind::Raise) {
        if (frmMain)
            ShowIndicatorOnRequest(ctx, *frmMain);
        return Ok(QStringLiteral("the indicator is shown"));
    }
    // Before the settings are in, the menu does not stand for them yet.
    if (!frmMain || !ctx.SettingsLoaded || ctx.error.active)
        return Error(QStringLiteral("the program is still starting; try again in a moment"));
    // Quit and Raise have returned above, so they never reach the default branch.
    switch (request.kind) {
    case Kind::Mode: return Mode(ctx, *frmMain, request.argument);
    case Kind::Profile: return Profile(ctx, *frmMain, request.argument);
    case Kind::Indicator: return Indicator(*frmMain, request.argument);
    case Kind::Standby: return Sleep(ctx, *frmMain, false);
    case Kind::Hibernate: return Sleep(ctx, *frmMain, true);
    default: return Error(QStringLiteral("unknown command"));
    }
}

QByteArray AnswerRemoteLine(AppContext& ctx, const QByteArray& line, bool* endsProgram)
{
    QString why;
    const std::optional<RemoteRequest> request = ParseRemoteRequest(line, &why);
    if (!request)
        return RemoteReplyLine(Error(why));
    // A second start's "raise" is no command of the user's.
    if (request->kind != RemoteRequest::Kind::Raise)
        WriteLog(ctx, logcat::User, logev::Text, kModule, QStringLiteral("RemoteRequest"),
                 QStringLiteral(", ") + QString::fromUtf8(line));
    return RemoteReplyLine(RunRemoteRequest(ctx, *request, endsProgram));
}

} // namespace nembra
