/*
 * Supplies a random line of mascot script for a power state and an event. The texts live in
 * ctx.SakuraScript, one table per pair of state and event, and each request picks one of the
 * table's lines. The tables need no setup call: a request that finds its table absent builds them
 * all and reads again. Errors of type ProgramError are reported here, and the caller gets an empty
 * string.
 */
#include "sstp/SakuraScript.h"

#include "core/AppContext.h"
#include "core/StoreValues.h"
#include "diag/DebugLog.h"
#include "diag/ErrorHandler.h"
#include "error/ProgramError.h"

#include <QRandomGenerator>

namespace nembra {

namespace {

const QString kModule = QStringLiteral("mdlCommon");
constexpr int kEvents = 6;
constexpr int kLines = 5;

// Tables by power state (0 mains, 1 battery) and event.
int TableIndex(int16_t power, int16_t event)
{
    // Only kTrue itself selects the first six tables. Event 1 gives table 1 on mains and table 7
    // on battery.
    return (power == kTrue ? 0 : kEvents) + event;
}

// Mains, event 0. The tags are for the mascot to interpret: h and u change the speaker, s the
// surface, w waits and n breaks the line.
const char16_t* const kAcChange[kLines] = {
    u"\\h\\s0充電開始?",
    u"\\h\\s2・\\w2・\\w2・\\w2うわっ‥\\w2‥\\w2‥\\w2!\\u?\\w4\\h\\n\\n電気が、\\w4来たっ\\w2!!\\u\\n\\n驚くなよ。",
    u"\\h\\s0電気だね\\w2…\\w2。\\w4\\u文明のレキやね\\w2‥\\2‥\\w2。",
    u"\\h\\s0今度カシオ計算機がワイヤレス充電装置を開発するらしいよ。\\w4\\u‥\\w2‥\\2‥\\w2\\h\\s0\\n\\n課題は\\w4空\\w2中\\w2感\\w2電\\w4だって。\\u\\n\\nウソ教えてるだろ、\\w2お前。",
    u"\\uやっぱりイナバ。\\w2\\h\\s0百人乗っても大丈夫。\\w2\\n\\n‥\\w2‥\\w2\\u\\n\\n‥\\w2‥\\w2101人だと\\w2ダメなんか‥\\w4‥\\w4‥\\w4",
};

// Battery, event 0, which is table 6.
const char16_t* const kDcChange[kLines] = {
    u"\\h\\s0停電ですか。\\u仕事ですか。",
    u"\\h\\s4外でも立ち上がってるし\\w4‥\\w2‥",
    u"\\h\\s0‥\\w4‥\\w8あと、\\s4\\w42時間以上も\\w4・\\w4・\\w4・\\w4\\uまぁ、そう言うなよ。",
    u"\\h\\s0バッテリーで稼働中だよ～。",
    u"\\h\\s0'Nembra 2'は、SSP対応してないんだよね。\\u\\w4それが何の関係があるんだよお前。",
};

// Mains, event 1.
const char16_t* const kAcFull[kLines] = {
    u"\\uむう‥\\w2‥\\w2充電完了。\\h\\w4‥‥‥\\u\\n\\n‥‥‥\\w4無視かよ。",
    u"\\h\\s0充電完了っ。",
    u"\\u充電しすぎると、火ぃ噴くんや。\\h\\s0‥\\w2‥\\w2‥\\w4嘘、教えてるよね。\\u\\n\\n・・・。",
    u"\\h\\s0バッテリーってさ・\\w2・\\w2・\\uん?\\h\\n\\n痒いよね。\\u\\n\\n\\w4‥\\w1‥\\w1‥\\w1意味不明。",
    u"\\h\\s0%msが言ってたんだけど、「バッテリー充電完了」だって‥\\w2‥\\w2‥\\w2。\\u誰にでも言えるような気がするのは、気のせいか。",
};

// The array's length is part of the parameter type, so a list of another length does not compile.
// The table must already hold kLines entries.
void Store(std::vector<QString>& table, const char16_t* const (&lines)[kLines])
{
    for (int i = 0; i < kLines; ++i)
        table[std::size_t(i)] = QString::fromUtf16(lines[i]);
}

// Reading a table that does not exist is the run time's subscript error.
const QString& TableEntry(const AppContext& ctx, int table, int index)
{
    // The casts turn a negative index into a huge one, so one comparison covers both ends.
    if (std::size_t(table) >= ctx.SakuraScript.size() || std::size_t(index) >= ctx.SakuraScript[std::size_t(table)].size())
        throw ProgramError(err::SubscriptOutOfRange);
    return ctx.SakuraScript[std::size_t(table)][std::size_t(index)];
}

} // namespace

void MakeSakuraScript(AppContext& ctx)
{
    // Twelve tables of five empty strings. Only 0, 6 and 1 are filled below, so the other events
    // yield an empty script rather than an error.
    ctx.SakuraScript.assign(2 * kEvents, std::vector<QString>(kLines));
    WriteLog(ctx, logcat::Application, logev::Started, kModule, QStringLiteral("MakeSakuraScript"));
    Store(ctx.SakuraScript[std::size_t(TableIndex(kTrue, 0))], kAcChange);
    Store(ctx.SakuraScript[std::size_t(TableIndex(kFalse, 0))], kDcChange);
    Store(ctx.SakuraScript[std::size_t(TableIndex(kTrue, 1))], kAcFull);
    WriteLog(ctx, logcat::Application, logev::Completed, kModule, QStringLiteral("MakeSakuraScript"));
}

QString GetRandomSakuraScript(AppContext& ctx, int16_t power, int16_t event)
{
    const QString procedure = QStringLiteral("GetRandomSakuraScript");
    try {
        WriteLog(ctx, logcat::Application, logev::Started, kModule, procedure);
        // Stays -1 in the log entry when the event is outside 0 to 5; the script is then empty.
        int choice = -1;
        QString script;
        if (event >= 0 && event < kEvents) {
            choice = int(QRandomGenerator::global()->bounded(kLines));
            try {
                script = TableEntry(ctx, TableIndex(power, event), choice);
            } catch (const ProgramError& e) {
                // Only the missing table is mended here; another error goes to the outer handler.
                // The second read keeps the line already chosen.
                if (e.number() != err::SubscriptOutOfRange)
                    throw;
                WriteLog(ctx, logcat::Application, logev::Error, kModule, procedure,
                         QStringLiteral("Value is not initialized. Now initialize."));
                MakeSakuraScript(ctx);
                script = TableEntry(ctx, TableIndex(power, event), choice);
            }
        }
        WriteLog(ctx, logcat::Application, logev::Text, kModule, procedure,
                 QStringLiteral(", AC: ") + BooleanText(power != 0) + QStringLiteral("; Mode: ") + QString::number(event)
                     + QStringLiteral("; Return: ") + QString::number(choice));
        WriteLog(ctx, logcat::Application, logev::Completed, kModule, procedure);
        return script;
    } catch (const ProgramError& e) {
        OnErrorProc(ctx, e.number(), e.description(), kModule, procedure);
    }
    return {};
}

} // namespace nembra
