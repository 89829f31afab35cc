/*
 * Turns log calls into entries of the log held in the context, writes that log to files and limits
 * how many automatic files pile up. An entry is appended first, then saved if asked, then passed
 * to the log's mirror if monitoring is on. Saves go through WriteLogFile(), which returns the path
 * or an empty string, and SaveLog() tells the user the outcome only when the save is not
 * automatic. Pruning follows a successful automatic save, unless it is a core one.
 */
#include "diag/DebugLog.h"

#include "core/AppContext.h"
#include "diag/StringFunctions.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBoxes.h"
#include "platform/ProgramFile.h"

#include <QDateTime>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace nembra {

// A category outside the four gives an empty string.
QString LogCategoryText(int16_t category)
{
    switch (category) {
    case logcat::Custom: return QStringLiteral("Custom");
    case logcat::System: return QStringLiteral("System");
    case logcat::Application: return QStringLiteral("Application");
    case logcat::User: return QStringLiteral("User");
    default: return {};
    }
}

QString LogMessagePart(int16_t event, const QString& text)
{
    switch (event) {
    case logev::Started: return QStringLiteral("Operation started.");
    case logev::Completed: return QStringLiteral("Operation completed.");
    case logev::Error: return QStringLiteral("Detected Error; ") + TrimSpaces(text);
    case logev::Critical: return QStringLiteral("Detected Critical error; ") + TrimSpaces(text);
    default: return TrimSpaces(text);
    }
}

void WriteLog(AppContext& ctx, int16_t category, int16_t event, const QString& module, const QString& procedure,
              const QString& text, int16_t save)
{
    // Read once, so an entry that has to be kept as a whole line bears the same moment as the
    // record tried first.
    const QDateTime now = ctx.platform.clock->localNow();
    const QString trimmedModule = TrimSpaces(module);
    const QString trimmedProcedure = TrimSpaces(procedure);
    const QString message = trimmedModule + QStringLiteral(": (") + trimmedProcedure + QStringLiteral(") ")
        + TrimSpaces(LogMessagePart(event, text));
    // The fixed messages of starts and completions carry no text.
    const bool fixed = event == logev::Started || event == logev::Completed;
    if (!ctx.log.append(category, now, trimmedModule, trimmedProcedure, event, fixed ? QString() : TrimSpaces(text))) {
        // Past what an entry's record can say: kept as the whole line.
        const QString line = TrimSpaces(LogCategoryText(category)) + u'\t'
            + now.toString(QStringLiteral("yy.MM.dd HH:mm:ss")) + u'\t' + TrimSpaces(message);
        ctx.log.append(TrimSpaces(line));
    }

    // Comes after the append, so the file includes this entry. As an automatic save it brings up
    // no message box, even when it fails.
    if (save == kTrue)
        SaveLog(ctx, kTrue, kFalse);
    // A mirror that writes to the log itself would come back here. The flag lets that inner entry
    // be logged without being mirrored, which stops the recursion, and Done clears it on the way
    // out, also when the mirror throws.
    if (ctx.SSTPMonitoring && ctx.log.mirror && !ctx.log.mirroring) {
        ctx.log.mirroring = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{ctx.log.mirroring};
        ctx.log.mirror(message);
    }
}

QString SaveLog(AppContext& ctx, int16_t automatic, int16_t core)
{
    QString reason;
    const QString written = WriteLogFile(ctx, automatic, core, &reason);
    if (automatic == kFalse)
        ShowLogSaved(ctx, written, reason);
    return written;
}

QString WriteLogFile(AppContext& ctx, int16_t automatic, int16_t core, QString* reasonOut)
{
    // Core is tested first, so a core save is named CORE_ even when it is automatic. That also
    // keeps it out of pruning, which goes by the AutoSaved_ prefix.
    const QString prefix = core == kTrue ? QStringLiteral("CORE_")
        : automatic == kTrue            ? QStringLiteral("AutoSaved_")
                                        : QStringLiteral("Debug_");
    const QString name = prefix + ctx.platform.clock->localNow().toString(QStringLiteral("yyyyMMdd-HHmmss"))
        + QStringLiteral(".log");

    // The whole text is built before any file is made, so the second folder gets the same bytes if
    // the first one fails.
    QByteArray content;
    for (std::size_t i = 0; i < ctx.log.size(); ++i) {
        content += TrimSpaces(ctx.log.at(i)).toUtf8();
        content += "\r\n";
    }

    // The program's folder first; where it cannot be written (or is full), the user's state
    // folder, so the log survives. A file is always new: a name already taken, by an earlier save
    // in the same second or by a link someone planted, gives the next free name.
    QString reason;
    QString written = ctx.platform.files->createNewFile(AddBackslash(ctx.platform.program->folder()) + name, content, &reason);
    if (written.isEmpty()) {
        const QString folder = ctx.platform.program->fallbackLogFolder();
        QString fallbackReason;
        if (!folder.isEmpty() && ctx.platform.files->makePath(folder))
            written = ctx.platform.files->createNewFile(AddBackslash(folder) + name, content, &fallbackReason);
        // A failure in both folders reports both reasons. After a successful fallback the first
        // reason may still be set, so callers must judge success by the path.
        if (written.isEmpty() && !fallbackReason.isEmpty())
            reason += QStringLiteral("\r\n") + fallbackReason;
    }
    // The folder is cut from the path actually written, so a save that fell back prunes the
    // fallback folder. The new file exists by now and counts towards the number kept.
    if (!written.isEmpty() && automatic == kTrue && core != kTrue)
        PruneAutoSavedLogs(ctx, written.left(written.lastIndexOf(u'/')));
    if (reasonOut)
        *reasonOut = reason;
    return written;
}

namespace {

// "yyyyMMdd-HHmmss" with an optional "-n" of a second save in the same second: the order of the
// saves; nullopt for any other name, which is not ours to remove.
std::optional<std::pair<QString, int>> AutoSavedOrder(const QString& name)
{
    const QString prefix = QStringLiteral("AutoSaved_");
    const QString suffix = QStringLiteral(".log");
    if (!name.startsWith(prefix) || !name.endsWith(suffix))
        return std::nullopt;
    const QString stamp = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (stamp.size() < 15 || stamp[8] != u'-')
        return std::nullopt;
    for (int i = 0; i < 15; ++i)
        if (i != 8 && !stamp[i].isDigit())
            return std::nullopt;
    // A name without a number is the first save of its second, so it sorts before the one ending
    // in -2.
    int number = 1;
    if (stamp.size() > 15) {
        bool ok = false;
        number = stamp.mid(16).toInt(&ok);
        // Comparing with the number written back refuses forms such as -02, which toInt() accepts.
        // Keeping a number instead of its text puts -10 after -2.
        if (stamp[15] != u'-' || !ok || number < 2 || stamp.mid(16) != QString::number(number))
            return std::nullopt;
    }
    return std::pair{stamp.left(15), number};
}

} // namespace

void PruneAutoSavedLogs(AppContext& ctx, const QString& folder, int keep)
{
    std::vector<std::pair<std::pair<QString, int>, QString>> saved;
    // Names that do not parse are neither counted nor removed.
    for (const QString& name : ctx.platform.files->listFiles(folder, QStringLiteral("AutoSaved_"), QStringLiteral(".log")))
        if (const auto order = AutoSavedOrder(name))
            saved.push_back({*order, name});
    if (int(saved.size()) <= keep)
        return;
    // Pairs compare by stamp, then by number, and the stamp's fixed width makes its text order the
    // time order, so the oldest come first. With 12 files and keep at 10, entries 0 and 1 go.
    std::sort(saved.begin(), saved.end());
    for (std::size_t i = 0; i + std::size_t(keep) < saved.size(); ++i)
        ctx.platform.files->removeFile(AddBackslash(folder) + saved[i].second);
}

void ShowLogSaved(AppContext& ctx, const QString& written, const QString& reason)
{
    const QString title = QStringLiteral("'Nembra 2' - デバッグ ログの保存");
    // An empty path is the sign of failure, and only then is the reason shown.
    if (!written.isEmpty())
        ctx.platform.messages->msgBox(QStringLiteral("ファイル名を \"") + written + QStringLiteral("\" として保存しました。"),
                                      MsgButtons::Ok, MsgIcon::Information, title);
    else
        ctx.platform.messages->msgBox(QStringLiteral("デバッグ ログを保存できませんでした。\r\n\r\n") + reason,
                                      MsgButtons::Ok, MsgIcon::Exclamation, title);
}

LogScope::LogScope(AppContext& ctx, QString module, QString procedure, int16_t category)
    : ctx_(ctx), module_(std::move(module)), procedure_(std::move(procedure)), category_(category)
{
    // The parameters were moved from in the initialiser list, so the members have to be used here.
    WriteLog(ctx_, category_, logev::Started, module_, procedure_);
}

void LogScope::complete()
{
    // Uses the names and category stored at the start, so both entries of an operation carry the
    // same ones.
    WriteLog(ctx_, category_, logev::Completed, module_, procedure_);
}

} // namespace nembra
