/*
 * Turns the program's arguments into one action and carries it out. ParseCommandLine only checks
 * and decides: help comes first, then the version, then at most one command for the running copy.
 * RunCommandLine prints the text or sends the request, and maps the outcome to an exit code. Bad
 * input becomes a Refuse action with its reason, so nothing is sent for it.
 */
#include "app/CommandLine.h"

#include "core/BuildInfo.h"
#include "platform/ProgramFile.h"
#include "platform/linux/SingleInstance.h"

#include <QCommandLineParser>

#include <cstdio>

namespace nembra {

namespace {

// Written by hand, since the parser's options carry no descriptions: a change to the options or to
// the exit codes must be repeated here.
const char kUsage[] = R"(Usage: nembra [OPTION | COMMAND]
Nembra XP: battery, processor clock and power control for notebooks.
Without arguments the program starts (one copy per user); a command goes to the copy that runs.

Options:
  -h, --help                        show this help and exit
  -v, --version                     show the version and the build and exit

Commands to the running copy (one per call):
  --mode high|economy|max|min       a preset processor mode (ハイ パワー設定, エコノミー設定,
                                    最高パフォーマンス固定, 最低パフォーマンス固定)
  --profile NAME                    the PowerProfile called NAME
  --indicator show|hide|toggle      show or hide the indicator (hiding needs a notification area)
  --standby                         standby (suspend to memory)
  --hibernate                       hibernation (suspend to disk)
  --quit                            the orderly end: settings and log are saved

Exit status: 0 done, 1 refused or failed (the reason is printed), 2 no copy runs (none is started).
)";

// RunCommandLine puts "nembra: " in front, so `why` starts without it.
CommandLine Refuse(const QString& why)
{
    return {CommandLine::Action::Refuse, why + QStringLiteral("\nTry 'nembra --help'."), {}};
}

} // namespace

CommandLine ParseCommandLine(const QStringList& arguments, const ProgramVersion& version)
{
    QCommandLineParser parser;
    // Makes "-quit" mean "--quit" instead of the separate letters q, u, i and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption showVersion({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption mode(QStringLiteral("mode"), QString(), QStringLiteral("mode"));
    const QCommandLineOption profile(QStringLiteral("profile"), QString(), QStringLiteral("name"));
    const QCommandLineOption indicator(QStringLiteral("indicator"), QString(), QStringLiteral("state"));
    const QCommandLineOption standby(QStringLiteral("standby"), QString());
    const QCommandLineOption hibernate(QStringLiteral("hibernate"), QString());
    const QCommandLineOption quit(QStringLiteral("quit"), QString());
    parser.addOptions({help, showVersion, mode, profile, indicator, standby, hibernate, quit});
    // parse() hands errors back, where process() would print them and end the program itself.
    if (!parser.parse(arguments))
        return Refuse(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return Refuse(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    // Checked before the commands, so "--help --quit" prints the help and ends nothing.
    if (parser.isSet(help))
        return {CommandLine::Action::Help, QString::fromUtf8(kUsage), {}};
    if (parser.isSet(showVersion)) {
        const std::array<QString, 2> labels = ReleaseLabels();
        return {CommandLine::Action::Version,
                QStringLiteral("nembra (%1) %2\nbuild: %3, %4; Qt %5\n%6\n")
                    .arg(version.productName, FormatVersionString(version.major, version.minor, version.revision),
                         labels[0], labels[1], QLatin1String(qVersion()), version.legalCopyright),
                {}};
    }

    // Each command at most once, and one command per call: two would leave it open which came first.
    const QStringList names = parser.optionNames();
    // No options gives the default CommandLine, whose action is Start.
    if (names.isEmpty())
        return {};
    // optionNames() lists repeated options each time, so "--standby --standby" has two entries and
    // is refused as well.
    if (names.size() > 1)
        return Refuse(QStringLiteral("one command per call, not --%1 and --%2").arg(names[0], names[1]));
    using Kind = RemoteRequest::Kind;
    // From here on the action is Send; the branches only fill in the request or refuse its value.
    CommandLine result{CommandLine::Action::Send, {}, {}};
    const QString& name = names[0];
    if (parser.isSet(mode)) {
        const QString word = parser.value(mode);
        if (!IsModeWord(word))
            return Refuse(QStringLiteral("--mode takes high, economy, max or min, not '%1'").arg(word));
        result.request = {Kind::Mode, word};
    } else if (parser.isSet(indicator)) {
        const QString word = parser.value(indicator);
        if (!IsIndicatorWord(word))
            return Refuse(QStringLiteral("--indicator takes show, hide or toggle, not '%1'").arg(word));
        result.request = {Kind::Indicator, word};
    } else if (parser.isSet(profile)) {
        result.request = {Kind::Profile, parser.value(profile)};
        // "--profile=" passes the parser with an empty value, so it has to be caught here.
        if (result.request.argument.isEmpty())
            return Refuse(QStringLiteral("--profile needs the name of a PowerProfile"));
        // Encoded once as a test: an empty line means the name cannot be sent, and the user learns
        // it before the running copy is contacted.
        if (RemoteRequestLine(result.request).isEmpty())
            return Refuse(QStringLiteral("--profile: no PowerProfile can have such a name (too long or with control characters)"));
    } else if (name == standby.names().first()) {
        result.request = {Kind::Standby, {}};
    } else if (name == hibernate.names().first()) {
        result.request = {Kind::Hibernate, {}};
    } else if (name == quit.names().first()) {
        result.request = {Kind::Quit, {}};
    }
    return result;
}

int RunCommandLine(const CommandLine& commandLine)
{
    // Writes in the locale's encoding. The help and version texts bring their own line end; the
    // other messages get one here.
    const auto print = [](std::FILE* to, const QString& text) {
        std::fputs(text.toLocal8Bit().constData(), to);
        if (!text.endsWith(u'\n'))
            std::fputc('\n', to);
    };
    switch (commandLine.action) {
    // Start is the caller's job and must be handled before this call; here it only counts as a
    // failure.
    case CommandLine::Action::Start: return exitcode::Failed;
    case CommandLine::Action::Help:
    case CommandLine::Action::Version: print(stdout, commandLine.text); return exitcode::Done;
    case CommandLine::Action::Refuse: print(stderr, QStringLiteral("nembra: ") + commandLine.text); return exitcode::Failed;
    case CommandLine::Action::Send: break;
    }
    using Kind = RemoteRequest::Kind;
    const Kind kind = commandLine.request.kind;
    // A sleep command answers after the wake-up, which the program waits two minutes for.
    const bool sleeps = kind == Kind::Standby || kind == Kind::Hibernate;
    const bool quits = kind == Kind::Quit;
    // A sleep command gets 150 seconds, 30 more than the two minutes the program may wait; the
    // others get 10. The last value, 30000, belongs to the "30 s" in the message below, so change
    // both together.
    const InstanceExchange exchange
        = SendInstanceRequest(RemoteRequestLine(commandLine.request), sleeps ? 150000 : 10000, quits, 30000);
    switch (exchange.status) {
    case InstanceExchange::Status::NotRunning:
        print(stderr, QStringLiteral("nembra: no copy of the program runs for this user; nothing done"));
        // Has its own code, so a script can tell "nothing runs" (2) from a refused command (1).
        return exitcode::NotRunning;
    case InstanceExchange::Status::Failed:
        print(stderr, QStringLiteral("nembra: ") + exchange.error);
        return exitcode::Failed;
    case InstanceExchange::Status::Answered: break;
    }
    const std::optional<RemoteReply> reply = ParseRemoteReply(exchange.answer);
    if (!reply) {
        print(stderr, QStringLiteral("nembra: the running copy gave an answer that cannot be read"));
        return exitcode::Failed;
    }
    // The running copy understood the request but refused it or failed; its text is the reason.
    if (!reply->ok) {
        print(stderr, QStringLiteral("nembra: ") + reply->text);
        return exitcode::Failed;
    }
    // For --quit an accepted request is not enough: success also needs the running copy to have
    // ended.
    if (quits && !exchange.ended) {
        print(stderr, QStringLiteral("nembra: the running copy was asked to end but still runs after 30 s"));
        return exitcode::Failed;
    }
    // After --quit a fixed text replaces the reply, which was given before the copy had ended.
    print(stdout, QStringLiteral("nembra: ") + (quits ? QStringLiteral("ended; the settings and the log are saved") : reply->text));
    return exitcode::Done;
}

} // namespace nembra
