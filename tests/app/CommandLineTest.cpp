// The command line and the instance socket's request grammar: what each form asks for, and that
// every bad form is refused before anything is sent.
#include "app/CommandLine.h"
#include "app/RemoteRequest.h"
#include "platform/ProgramFile.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

using Action = CommandLine::Action;
using Kind = RemoteRequest::Kind;

// Puts the program name in front, because the first word given to ParseCommandLine is the program
// and not an option. The version is fixed, so text built from it can be compared exactly.
CommandLine Parse(const QStringList& words)
{
    const ProgramVersion version{2, 0, 1, QStringLiteral("Nembra XP"), QStringLiteral("(C) test"), {}};
    return ParseCommandLine(QStringList{QStringLiteral("nembra")} + words, version);
}

TEST(CommandLine, EachFormAsksForItsAction)
{
    // The defaults for kind and argument serve the rows that give neither. They count only when
    // action is Send, since the request is not compared for Start, Help or Version. The argument
    // holds UTF-8 bytes, which lets a row carry a Japanese profile name.
    struct Case {
        QStringList words;
        Action action;
        Kind kind = Kind::Raise;
        const char* argument = "";
    };
    const Case cases[] = {
        {{}, Action::Start},
        {{"--help"}, Action::Help},
        {{"-h"}, Action::Help},
        {{"-v"}, Action::Version},
        {{"--version"}, Action::Version},
        // Help wins over anything else on the line, as a user asking for it expects.
        {{"--quit", "--help"}, Action::Help},
        {{"--mode", "high"}, Action::Send, Kind::Mode, "high"},
        {{"--mode=economy"}, Action::Send, Kind::Mode, "economy"},
        {{"--mode", "max"}, Action::Send, Kind::Mode, "max"},
        {{"--mode", "min"}, Action::Send, Kind::Mode, "min"},
        {{"--profile", "Full speed"}, Action::Send, Kind::Profile, "Full speed"},
        {{"--profile", "静か"}, Action::Send, Kind::Profile, "静か"},
        {{"--indicator", "show"}, Action::Send, Kind::Indicator, "show"},
        {{"--indicator", "hide"}, Action::Send, Kind::Indicator, "hide"},
        {{"--indicator", "toggle"}, Action::Send, Kind::Indicator, "toggle"},
        {{"--standby"}, Action::Send, Kind::Standby},
        {{"--hibernate"}, Action::Send, Kind::Hibernate},
        {{"--quit"}, Action::Send, Kind::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.join(u' ').toStdString());
        const CommandLine parsed = Parse(c.words);
        // The parsed text is printed on a mismatch because a refused line carries its reason
        // there.
        EXPECT_EQ(parsed.action, c.action) << parsed.text.toStdString();
        if (c.action == Action::Send)
            EXPECT_EQ(parsed.request, (RemoteRequest{c.kind, QString::fromUtf8(c.argument)}));
    }
}

TEST(CommandLine, VersionNamesTheProgramTheVersionAndTheBuild)
{
    const CommandLine parsed = Parse({QStringLiteral("--version")});
    // The numbers 2, 0, 1 come out as 2.00.0001: the minor part is padded to two digits and the
    // revision to four. The newline in the expected text pins this as the whole first line.
    EXPECT_TRUE(parsed.text.startsWith(QStringLiteral("nembra (Nembra XP) 2.00.0001\n"))) << parsed.text.toStdString();
    EXPECT_TRUE(parsed.text.contains(QStringLiteral("build: Generic Test container, Evaluation only")));
}

TEST(CommandLine, BadFormsAreRefusedWithTheReason)
{
    // The text in says is a fragment looked for inside the message, so wording around it may
    // change without breaking a row.
    struct Case {
        QStringList words;
        const char* says;
    };
    // Mode words are case-sensitive, so HIGH is refused although high is accepted. A missing
    // profile name and an empty one give different reasons. Repeating a command is refused even
    // when both are the same, as with --quit twice.
    const Case cases[] = {
        {{"--mode", "fast"}, "--mode takes high, economy, max or min, not 'fast'"},
        {{"--mode", "HIGH"}, "not 'HIGH'"},
        {{"--mode"}, "Missing value after '--mode'"},
        {{"--indicator", "off"}, "--indicator takes show, hide or toggle"},
        {{"--profile"}, "Missing value after '--profile'"},
        {{"--profile", ""}, "--profile needs the name"},
        {{"--profile", "a\tb"}, "control characters"},
        {{"--profile", QString(600, u'x')}, "too long"},
        {{"--quit", "--standby"}, "one command per call, not --quit and --standby"},
        {{"--quit", "--quit"}, "one command per call"},
        {{"--mode", "high", "--mode", "min"}, "one command per call"},
        {{"--frobnicate"}, "Unknown option 'frobnicate'"},
        {{"quit"}, "unexpected argument 'quit'"},
        {{"--quit", "now"}, "unexpected argument 'now'"},
    };
    for (const Case& c : cases) {
        // The trace is cut to 80 characters to keep the 600-character profile name from flooding a
        // failure report.
        SCOPED_TRACE(c.words.join(u' ').left(80).toStdString());
        const CommandLine parsed = Parse(c.words);
        EXPECT_EQ(parsed.action, Action::Refuse);
        EXPECT_TRUE(parsed.text.contains(QString::fromUtf8(c.says))) << parsed.text.toStdString();
    }
}

TEST(RemoteRequestGrammar, LinesInsideTheGrammarParseAndWriteBackTheSame)
{
    // In the last entry the first space separates the word from the name and the second belongs to
    // the name. Writing it back unchanged shows that names are not trimmed.
    const char* lines[] = {"raise", "quit", "standby", "hibernate", "mode high", "mode economy", "mode max", "mode min",
                           "indicator show", "indicator hide", "indicator toggle", "profile Full speed",
                           "profile 設定 2", "profile  leading space"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const std::optional<RemoteRequest> request = ParseRemoteRequest(QByteArray(line));
        // Must be ASSERT, since the next line dereferences the request. The line is parsed without
        // its newline, and RemoteRequestLine adds one.
        ASSERT_TRUE(request);
        EXPECT_EQ(RemoteRequestLine(*request), QByteArray(line) + '\n');
    }
}

TEST(RemoteRequestGrammar, LinesOutsideItAreRefused)
{
    // Near misses of valid lines: wrong case, extra spaces, missing or unknown values, a byte
    // order mark. The row with a NUL passes its length, 8 + 1 + 1 + 1 = 11, because a plain C
    // string would stop at "profile a", which has no NUL left to refuse. The two rows of raw bytes
    // are invalid UTF-8, the second a three-byte character missing its last byte. The long row
    // exceeds kMaxRequestBytes by the eight bytes of "profile ".
    const QByteArray lines[] = {"",
                                "Quit",
                                "quit ",
                                "quit now",
                                "mode",
                                "mode ",
                                "mode turbo",
                                "mode  high",
                                "indicator",
                                "indicator blink",
                                "profile",
                                "profile ",
                                QByteArray("profile a\0b", 11),
                                "profile a\x1b[2Jb",
                                "profile \xff\xfe",
                                "profile \xe8\xa8",
                                "\xef\xbb\xbfquit",
                                "profile " + QByteArray(kMaxRequestBytes, 'x'),
                                "rm -rf /"};
    for (const QByteArray& line : lines) {
        SCOPED_TRACE(line.left(40).toStdString());
        // Declared inside the loop, so a reason left by an earlier line cannot satisfy the check.
        QString why;
        EXPECT_FALSE(ParseRemoteRequest(line, &why));
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(RemoteRequestGrammar, RepliesStayOneBoundedLine)
{
    struct Case {
        RemoteReply reply;
        const char* line;
    };
    // In the last row each control character becomes one space. The final \r therefore leaves a
    // space before the newline that ends the reply.
    const Case cases[] = {
        {{true, QStringLiteral("mode high set")}, "ok mode high set\n"},
        {{false, QStringLiteral("no PowerProfile named x")}, "error no PowerProfile named x\n"},
        {{false, QStringLiteral("two\nlines\r")}, "error two lines \n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteReplyLine(c.reply), QByteArray(c.line));
    // A long answer is cut on a character boundary and still parses.
    const QByteArray longLine = RemoteReplyLine({false, QString(400, u'あ')});
    // 400 characters of three UTF-8 bytes each make 1200 bytes before the cut. The limit covers
    // the whole line, including its prefix and newline.
    EXPECT_LE(longLine.size(), kMaxRequestBytes);
    // The newline is chopped off because the parser takes a line without its terminator.
    const std::optional<RemoteReply> back = ParseRemoteReply(longLine.chopped(1));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->ok);
    // Starting with the letters "ok" is not enough: the first word has to match whole.
    EXPECT_FALSE(ParseRemoteReply("okay"));
    EXPECT_FALSE(ParseRemoteReply("\xff"));
}

} // namespace
} // namespace nembra
