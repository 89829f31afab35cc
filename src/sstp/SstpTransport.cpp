#include "sstp/SstpTransport.h"

#include "core/AppContext.h"
#include "diag/DebugLog.h"
#include "diag/StringFunctions.h"
#include "error/ProgramError.h"
#include "platform/ProgramFile.h"
#include "platform/SharedMemory.h"
#include "platform/SstpLibrary.h"
#include "platform/WindowMessages.h"
#include "sstp/AnsiText.h"
#include "sstp/SakuraScript.h"

#include <limits>

namespace nembra {

namespace {

QString ProgramBaseName(AppContext& ctx)
{
    const QString name = ctx.platform.program->executableName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// CR and LF inside a header value would end the request's line early and start a header of the
// sender's choosing; a SakuraScript writes its line breaks as \n, so nothing is lost.
QString OneLine(QString text)
{
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

// The leading decimal number of a value, as a 32-bit integer; 0 when there is none or it is too
// large for a window handle.
int32_t LeadingNumber(const QString& value)
{
    qsizetype i = 0;
    while (i < value.size() && (value[i] == u' ' || value[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'-' || value[i] == u'+'))
        negative = value[i++] == u'-';
    int64_t number = 0;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
        number = number * 10 + (value[i].unicode() - u'0');
        if (number > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return 0;
    }
    if (negative)
        number = -number;
    if (number > std::numeric_limits<int32_t>::max())
        return 0;
    return int32_t(number);
}

} // namespace

int16_t InitSSTP(AppContext& ctx)
{
    try {
        if (ctx.platform.sstp->InitWinsock() != 1)
            return kFalse;
        return ctx.platform.sstp->CheckSSTPServer() == 1 ? kTrue : kFalse;
    } catch (const ProgramError&) {
        // No library (or an incomplete one) cannot start: the same answer as no server.
        return kFalse;
    }
}

void CloseSSTP(AppContext& ctx)
{
    try {
        ctx.platform.sstp->CloseWinsock();
    } catch (const ProgramError&) {
    }
}

SstpMessage PrepareSSTP(AppContext& ctx, const QObject* window, QString& script, QString& host, QString& sender,
                        QString& extra)
{
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    if (sender.isEmpty())
        sender = ProgramBaseName(ctx);
    if (script.isEmpty())
        script = kEmptyScriptNotice;
    script = QStringLiteral("\\h\\s0") + script + QStringLiteral("\\w8\\s0");
    return SstpMessage{int32_t(ctx.platform.windowMessages->windowHandle(window)), ToAnsi(host), ToAnsi(OneLine(sender)),
                       ToAnsi(OneLine(script)), ToAnsi(extra)};
}

int16_t SendPreparedSSTP(AppContext& ctx, const SstpMessage& message)
{
    int32_t hwnd = message.hwnd;
    try {
        const int16_t result = ctx.platform.sstp->SSTPSendMessage(&hwnd, message.host, message.sender, message.script, message.extra);
        return result == 0 ? kTrue : kFalse;
    } catch (const ProgramError&) {
        return kFalse;
    }
}

int16_t SendSSTP(AppContext& ctx, const QObject* window, QString& script, QString& host, QString& sender,
                 QString& extra)
{
    return SendPreparedSSTP(ctx, PrepareSSTP(ctx, window, script, host, sender, extra));
}

QString GetSSTPStatus(AppContext& ctx)
{
    QByteArray record(SstpLibrary::kStatusLength, ' ');
    try {
        ctx.platform.sstp->GetLastStatus(record.data());
    } catch (const ProgramError& e) {
        return e.description();
    }
    // A library that ends its text with a zero byte has said all it has to say there.
    const qsizetype end = record.indexOf('\0');
    if (end >= 0)
        record.truncate(end);
    return TrimSpaces(FromAnsi(record));
}

int32_t SakuraWindowInBlock(const QByteArray& block, int32_t n)
{
    const QString text = FromAnsi(block);
    qsizetype s = 4; // the first four bytes hold the block's length
    int32_t result = 0;
    for (int32_t k = 1; k <= n; ++k) {
        const qsizetype separator = s < text.size() ? text.indexOf(QChar(0x01), s) : -1;
        if (separator < 0)
            return 0;
        const qsizetype cr = text.indexOf(u'\r', separator + 1);
        if (cr < 0)
            return 0;
        result = LeadingNumber(text.mid(separator + 1, cr - separator - 1));
        // Each entry is two lines: go past the line that follows the value's line.
        const qsizetype lf = cr + 2 < text.size() ? text.indexOf(u'\n', cr + 2) : -1;
        s = lf < 0 ? text.size() : lf + 1;
    }
    return result;
}

int32_t FindSakuraWindow(AppContext& ctx, int32_t n)
{
    const std::optional<QByteArray> block = ctx.platform.sharedMemory->readMapping(kSakuraBlock, kSakuraReadLimit);
    if (!block)
        return 0;
    return SakuraWindowInBlock(*block, n);
}

QString DirectSSTPRequest(const QString& sender, const QString& script, uint32_t hwnd)
{
    return QStringLiteral("SEND SSTP/1.4\r\nSender: ") + OneLine(sender) + QStringLiteral("\r\nScript: ")
        + OneLine(script) + QStringLiteral("\r\nHWnd:") + QString::number(hwnd) + QStringLiteral("\r\nCharset: SJIS");
}

int16_t SendDirectSSTP(AppContext& ctx, const QObject* window, QString& script, QString& sender, int16_t sendToAll,
                       int16_t useEventScript, int16_t power, int16_t event)
{
    if (sender.isEmpty())
        sender = ProgramBaseName(ctx);
    if (useEventScript == kFalse && TrimSpaces(script).isEmpty())
        script = kEmptyScriptNotice;

    const uint32_t hwnd = ctx.platform.windowMessages->windowHandle(window);
    bool received = false;
    for (int32_t n = 1;; ++n) {
        const int32_t w = FindSakuraWindow(ctx, n);
        if (w != 0) {
            // Each window gets a line of its own.
            QString text = useEventScript != kFalse ? GetRandomSakuraScript(ctx, power, event) : script;
            text += QStringLiteral("\\w8\\e");
            const QByteArray request = ToAnsi(DirectSSTPRequest(sender, text, hwnd));
            if (ctx.platform.windowMessages->sendCopyData(uint32_t(w), hwnd, kDirectSstpData, request))
                received = true;
        }
        if (sendToAll == kFalse || w == 0)
            break;
    }
    return received ? kTrue : kFalse;
}

} // namespace nembra
