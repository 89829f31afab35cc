#include "diag/ErrorHandler.h"

#include "core/AppContext.h"
#include "diag/DebugLog.h"
#include "platform/MessageBoxes.h"
#include "platform/ProcessControl.h"

namespace nembra {

namespace {

constexpr int kErrorExitCode = 1;

bool IsHalfWidthKana(QChar c)
{
    return c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F;
}

bool IsSoundMark(QChar c)
{
    return c.unicode() == 0xFF9E || c.unicode() == 0xFF9F;
}

// NFKC gives the combining marks U+3099/U+309A where no composed letter exists; the
// system's mapping gives the spacing marks instead.
QString ToFullWidth(const QString& halfWidth)
{
    QString full = halfWidth.normalized(QString::NormalizationForm_KC);
    full.replace(QChar(0x3099), QChar(0x309B));
    full.replace(QChar(0x309A), QChar(0x309C));
    return full;
}

QString CriticalEntryText(const ErrorInProgress& e)
{
    return u'[' + e.module + u'/' + e.procedure + QStringLiteral("] ") + QString::number(e.number) + QStringLiteral(": ")
        + ConvertHalfWidthKana(e.description);
}

void WriteCriticalEntry(AppContext& ctx)
{
    if (ctx.error.entryWritten)
        return;
    ctx.error.entryWritten = true;
    WriteLog(ctx, logcat::System, logev::Critical, QStringLiteral("mdlCommon"), QStringLiteral("OnErrorProc"),
             CriticalEntryText(ctx.error), kFalse);
}

} // namespace

QString ConvertHalfWidthKana(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!IsHalfWidthKana(c)) {
            result += c;
        } else if (i + 1 < text.size() && IsSoundMark(text.at(i + 1))) {
            result += ToFullWidth(text.mid(i, 2));
            ++i;
        } else {
            result += ToFullWidth(QString(c));
        }
    }
    return result;
}

QString ErrorMessageText(int number, const QString& description, const QString& module, const QString& procedure)
{
    const QString br = QStringLiteral("\r\n");
    return QStringLiteral("エラー定義が行われていないエラーが発生しました。このアプリケーションは終了されます。") + br
        + QStringLiteral("添付ドキュメントを参照し、デバッグ ログを添付して開発元へ連絡してください。") + br + br
        + u'\t' + QStringLiteral("発生モジュール: ") + module + br
        + u'\t' + QStringLiteral("発生プロシージャ: ") + procedure + br
        + u'\t' + QStringLiteral("エラー") + QString::number(number) + QStringLiteral(": ") + ConvertHalfWidthKana(description) + br + br
        + QStringLiteral("デバッグ ログはアプリケーションと同一のフォルダに保存されます。[OK]を押すと、保存されたファイル名を表示します。");
}

void OnErrorProc(AppContext& ctx, int number, const QString& description, const QString& module, const QString& procedure)
{
    if (ctx.error.active) {
        // A second error while the first is being reported (a tick behind the message box):
        // record the first, which the user is reading about, and end without more questions.
        EndDuringErrorHandler(ctx);
    }
    ctx.error = ErrorInProgress{true, number, description, module, procedure, false, {}};
    if (ctx.TerminationPending)
        EndDuringErrorHandler(ctx); // the end was asked for already: no box to wait on

    if (ctx.forms.frmOpening)
        ctx.forms.frmOpening->close();

    ctx.platform.messages->msgBox(ErrorMessageText(number, description, module, procedure), MsgButtons::Ok,
                                  MsgIcon::Critical, QStringLiteral("'Nembra 2' - 未定義のエラー"));
    WriteCriticalEntry(ctx);
    // The file first, marked as written, then the box naming it: a termination request while that
    // box is open ends the process without a second CORE_ file.
    QString reason;
    ctx.error.savedLog = WriteLogFile(ctx, kFalse, kTrue, &reason);
    ctx.error.logSaved = true;
    ShowLogSaved(ctx, ctx.error.savedLog, reason);
    EndProcessNow(*ctx.platform.process, kErrorExitCode);
}

void EndDuringErrorHandler(AppContext& ctx)
{
    if (!ctx.error.entryWritten)
        ctx.platform.process->tellStarter(CriticalEntryText(ctx.error));
    WriteCriticalEntry(ctx);
    if (!ctx.error.logSaved) {
        ctx.error.savedLog = WriteLogFile(ctx, kTrue, kTrue, nullptr); // no message box to wait for
        ctx.error.logSaved = true;
    }
    EndProcessNow(*ctx.platform.process, kErrorExitCode);
}

} // namespace nembra
