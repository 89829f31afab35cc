/*
 * Tests the program's side of SSTP with the platform replaced by TestPlatform, whose fake library,
 * shared memory and window messages are set up by a test and read back afterwards. Two routes are
 * covered: SendSSTP hands a framed script to the library, while SendDirectSSTP takes window
 * handles from the shared "Sakura" block and sends the request to them as window messages. Block()
 * builds such a memory block, and DirectSSTPTest publishes one naming two windows before each of
 * its tests. Tests that vary the library's answers build their own TestPlatform and AppContext for
 * each row.
 */
#include "sstp/SstpTransport.h"

#include "TestPlatform.h"
#include "sstp/AnsiText.h"
#include "sstp/SakuraScript.h"

#include <QtEndian>
#include <QWidget>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::LogWithoutTimes;
using test::TestPlatform;

// The expected bytes pass through the same ToAnsi as the code under test, so a comparison with
// them cannot reveal a wrong conversion; that needs literal bytes, such as the check for the
// ellipsis below.
QByteArray Sjis(const char16_t* text)
{
    return ToAnsi(QString::fromUtf16(text));
}

// A "Sakura" block: the 4-byte length, then key 0x01 value CR LF lines.
QByteArray Block(std::initializer_list<std::pair<const char*, const char*>> lines)
{
    QByteArray text;
    for (const auto& [key, value] : lines)
        text += QByteArray(key) + '\x01' + QByteArray(value) + "\r\n";
    QByteArray block(4, '\0');
    // The length counts its own four bytes: one line of key "hwnd" and value "1234" has 4 + 1 + 4
    // + 2 = 11 bytes, so 15 is stored.
    qToLittleEndian<uint32_t>(uint32_t(text.size() + 4), block.data());
    return block + text;
}

// The platform must be declared before the context built from it. The widget serves as the sending
// window, whose handle a test enters in windowMessages.handles.
class SstpTransportTest : public ::testing::Test {
protected:
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    QWidget frmDebug;

    void publish(const QByteArray& block) { tp.sharedMemory.objects[QStringLiteral("Sakura")] = block; }
};

// Success is -1 and needs both steps: InitWinsock must give exactly 1, so that 2 fails as well,
// and then CheckSSTPServer must find a server. The recorded calls show that a failed first step
// ends the sequence.
TEST_F(SstpTransportTest, InitSSTPNeedsTheLibraryAndAServer)
{
    struct Case {
        bool missing;
        int16_t init;
        int16_t check;
        int16_t result;
        QStringList calls;
    };
    const Case cases[] = {
        {false, 1, 1, -1, {QStringLiteral("InitWinsock"), QStringLiteral("CheckSSTPServer")}},
        {false, 1, 0, 0, {QStringLiteral("InitWinsock"), QStringLiteral("CheckSSTPServer")}},
        {false, 0, 1, 0, {QStringLiteral("InitWinsock")}}, // no check when the library cannot start
        {false, 2, 1, 0, {QStringLiteral("InitWinsock")}},
        {true, 1, 1, 0, {}},
    };
    for (const Case& c : cases) {
        // A platform of its own keeps the recorded calls of one row out of the next.
        TestPlatform local;
        local.sstp.missing = c.missing;
        local.sstp.initResult = c.init;
        local.sstp.checkResult = c.check;
        AppContext lctx{local.platform()};
        EXPECT_EQ(InitSSTP(lctx), c.result);
        EXPECT_EQ(QStringList(local.sstp.calls.begin(), local.sstp.calls.end()), c.calls);
        EXPECT_EQ(lctx.log.size(), 1u); // the transport logs nothing
    }
}

// The texts are passed by reference, and the defaults are written back to the caller's variables.
// The default sentence already ends in "\w9\w9\w8"; the frame puts "\h\s0" before it and "\w8\s0"
// after it, which is why "\w8" appears twice.
TEST_F(SstpTransportTest, SendSSTPFillsInTheDefaultsAndFramesTheScript)
{
    // The default sender expected below is this name without its suffix.
    tp.program.name = QStringLiteral("nembra.exe");
    tp.windowMessages.handles[&frmDebug] = 4321;
    QString script, host, sender, extra;
    EXPECT_EQ(SendSSTP(ctx, &frmDebug, script, host, sender, extra), -1);

    const QString framed = QStringLiteral(u"\\h\\s0\\s4これ、そのままだと空文字だよ…。\\w9\\w9\\w8\\w8\\s0");
    EXPECT_EQ(script, framed);
    EXPECT_EQ(host, QStringLiteral("localhost"));
    EXPECT_EQ(sender, QStringLiteral("nembra"));
    ASSERT_EQ(tp.sstp.sent.size(), 1u);
    const auto& sent = tp.sstp.sent[0];
    EXPECT_EQ(sent.hwnd, 4321);
    EXPECT_EQ(sent.host, QByteArray("localhost"));
    EXPECT_EQ(sent.sender, QByteArray("nembra"));
    EXPECT_EQ(sent.script, Sjis(u"\\h\\s0\\s4これ、そのままだと空文字だよ…。\\w9\\w9\\w8\\w8\\s0"));
    EXPECT_TRUE(sent.script.contains("\x81\x63")); // the ellipsis in code page 932
    EXPECT_TRUE(sent.extra.isEmpty());
    // Brackets are the caller's: SendSSTP itself only sends.
    EXPECT_EQ(QStringList(tp.sstp.calls.begin(), tp.sstp.calls.end()), QStringList{QStringLiteral("SSTPSendMessage")});
}

// Given values pass through unchanged, and only the script gains its frame.
TEST_F(SstpTransportTest, SendSSTPKeepsWhatTheCallerGave)
{
    QString script = QStringLiteral("テスト"), host = QStringLiteral("127.0.0.1"), sender = QStringLiteral("Debug");
    QString extra;
    SendSSTP(ctx, &frmDebug, script, host, sender, extra);
    EXPECT_EQ(script, QStringLiteral("\\h\\s0テスト\\w8\\s0"));
    ASSERT_EQ(tp.sstp.sent.size(), 1u);
    EXPECT_EQ(tp.sstp.sent[0].host, QByteArray("127.0.0.1"));
    EXPECT_EQ(tp.sstp.sent[0].sender, QByteArray("Debug"));
    EXPECT_EQ(tp.sstp.sent[0].script, Sjis(u"\\h\\s0テスト\\w8\\s0"));
}

// Only a library result of 0 becomes -1 (sent); a server's 400 and the library's own -2 both
// become 0. In the last row the fake would return 0, yet a library that is missing still counts as
// a failure. A null window is allowed.
TEST_F(SstpTransportTest, SendSSTPResultFollowsTheLibrary)
{
    struct Case {
        bool missing;
        int16_t sendResult;
        int16_t expected;
    };
    for (const Case& c : {Case{false, 0, -1}, Case{false, 400, 0}, Case{false, -2, 0}, Case{true, 0, 0}}) {
        TestPlatform local;
        local.sstp.missing = c.missing;
        local.sstp.sendResult = c.sendResult;
        AppContext lctx{local.platform()};
        QString script, host, sender, extra;
        EXPECT_EQ(SendSSTP(lctx, nullptr, script, host, sender, extra), c.expected) << c.sendResult;
    }
}

// Left in place, the first CR LF would let the script add a Charset line of its own, and the empty
// line after it would end the request early.
TEST_F(SstpTransportTest, LineBreaksInAScriptStayInsideItsHeader)
{
    QString script = QStringLiteral("Error 53\r\nCharset: UTF-8\r\n\r\nx"), host, sender, extra;
    SendSSTP(ctx, nullptr, script, host, sender, extra);
    ASSERT_EQ(tp.sstp.sent.size(), 1u);
    EXPECT_FALSE(tp.sstp.sent[0].script.contains('\r'));
    EXPECT_FALSE(tp.sstp.sent[0].script.contains('\n'));
}

TEST_F(SstpTransportTest, StatusIsTheRecordTrimmed)
{
    tp.sstp.status = "  SSTP/1.1 400 Bad Request";
    EXPECT_EQ(GetSSTPStatus(ctx), QStringLiteral("SSTP/1.1 400 Bad Request"));
    tp.sstp.status = ToAnsi(QStringLiteral("SSTP/1.1 200 OK 完了"));
    EXPECT_EQ(GetSSTPStatus(ctx), QStringLiteral("SSTP/1.1 200 OK 完了"));
    // Set after the context was made, so the missing library has to be noticed at the time of the
    // call; the text returned then names its file.
    tp.sstp.missing = true;
    EXPECT_TRUE(GetSSTPStatus(ctx).contains(QStringLiteral("libsstp.so")));
}

TEST(SakuraBlock, EntriesAreReadFromEveryOtherLine)
{
    QByteArray lengthWithSeparator = Block({{"hwnd", "1234"}, {"name", "Sakura"}});
    // A search for the separator that started at byte 0 instead of byte 4 would find these two and
    // lose the real entry.
    lengthWithSeparator[0] = '\x01'; // the length is never read as text
    lengthWithSeparator[1] = '\x01';
    QByteArray noCr = Block({{"hwnd", "1234"}});
    // Without CR and LF the value has no end and is not accepted; the variant below loses only the
    // final LF, and its value still counts.
    noCr.chop(2);
    QByteArray noFurtherLf = Block({{"hwnd", "1234"}});
    noFurtherLf.chop(1);

    struct Case {
        const char* name;
        QByteArray block;
        std::vector<int32_t> handles; // for n = 1, 2, 3
    };
    const Case cases[] = {
        {"length only", QByteArray(4, '\0'), {0, 0, 0}},
        {"empty", QByteArray(), {0, 0, 0}},
        {"one entry", Block({{"hwnd", "1234"}, {"name", "Sakura"}}), {1234, 0, 0}},
        {"two entries", Block({{"a.hwnd", "1234"}, {"a.name", "Sakura"}, {"b.hwnd", "5678"}, {"b.name", "Kero"}}),
         {1234, 5678, 0}},
        // entry 2 comes from the third line, never from the second
        {"second line is not an entry", Block({{"a", "11"}, {"b", "22"}, {"c", "33"}, {"d", "44"}}), {11, 33, 0}},
        {"length bytes with 0x01", lengthWithSeparator, {1234, 0, 0}},
        {"value without CR", noCr, {0, 0, 0}},
        {"no line after the value", noFurtherLf, {1234, 0, 0}},
        {"value not a number", Block({{"hwnd", "Sakura"}, {"x", "y"}, {"hwnd", "77"}, {"x", "y"}}), {0, 77, 0}},
        {"leading number", Block({{"hwnd", "42abc"}, {"x", "y"}}), {42, 0, 0}},
        {"too large", Block({{"hwnd", "99999999999"}, {"x", "y"}}), {0, 0, 0}},
    };
    for (const Case& c : cases)
        for (int32_t n = 1; n <= 3; ++n)
            EXPECT_EQ(SakuraWindowInBlock(c.block, n), c.handles[std::size_t(n - 1)]) << c.name << ", n = " << n;
}

// Moves a third line across the read limit a few bytes at a time. The four length bytes keep
// counting the first two lines only, so finding 5678 at the end also shows that the stored length
// does not bound the read.
TEST_F(SstpTransportTest, FindSakuraWindowReadsAtMostTheLimit)
{
    EXPECT_EQ(FindSakuraWindow(ctx, 1), 0); // no mascot: no block

    QByteArray block = Block({{"a", "1234"}, {"b", "x"}});
    // Pads with blanks up to the limit exactly, so the separator appended next is the first byte
    // beyond it. Those blanks become the key of the third line.
    block += QByteArray(int(kSakuraReadLimit) - block.size(), ' ');
    publish(block + QByteArray("\x01") + "5678\r\nname\x01y\r\n");
    EXPECT_EQ(FindSakuraWindow(ctx, 1), 1234);
    EXPECT_EQ(FindSakuraWindow(ctx, 2), 0); // past the limit
    // Now three bytes of the value's part fit: the separator, '5' and '6'.
    block.chop(3);
    publish(block + QByteArray("\x01") + "5678\r\nname\x01y\r\n");
    EXPECT_EQ(FindSakuraWindow(ctx, 2), 0); // the value is cut before its CR
    // Now six bytes fit: the separator, "5678" and the CR, which is all an entry needs.
    block.chop(3);
    publish(block + QByteArray("\x01") + "5678\r\nname\x01y\r\n");
    EXPECT_EQ(FindSakuraWindow(ctx, 2), 5678);
}

// The form is fixed to the byte: no blank after "HWnd:" and no line break after the charset. The
// size of 79 would change if either were added.
TEST(DirectSSTPRequestText, IsByteForByte)
{
    const QByteArray request = ToAnsi(DirectSSTPRequest(QStringLiteral("nembra"), QStringLiteral("\\h\\s0test\\w8\\e"), 1234));
    EXPECT_EQ(request, QByteArray("SEND SSTP/1.4\r\nSender: nembra\r\nScript: \\h\\s0test\\w8\\e\r\nHWnd:1234\r\nCharset: SJIS"));
    EXPECT_EQ(request.size(), 79);
}

class DirectSSTPTest : public SstpTransportTest {
protected:
    void SetUp() override
    {
        // The block names windows 501 and 502, and both exist and answer; tests remove one or the
        // other to make a send fail.
        tp.windowMessages.handles[&frmDebug] = 1234;
        publish(Block({{"a.hwnd", "501"}, {"a.name", "Sakura"}, {"b.hwnd", "502"}, {"b.name", "Kero"}}));
        tp.windowMessages.windows = {{501, 1}, {502, 1}};
    }
    // Takes the third line of message i, which is the script's, and drops the 8 characters of
    // "Script: ".
    QString scriptOf(std::size_t i)
    {
        const QString text = FromAnsi(tp.windowMessages.messages.at(i).data);
        return text.section(QStringLiteral("\r\n"), 2, 2).mid(8);
    }
};

TEST_F(DirectSSTPTest, SendsToTheFirstWindowOrToAll)
{
    struct Case {
        int16_t sendToAll;
        std::vector<uint32_t> targets;
    };
    for (const Case& c : {Case{0, {501}}, Case{-1, {501, 502}}}) {
        tp.windowMessages.messages.clear();
        QString script = QStringLiteral("\\h\\s0test"), sender = QStringLiteral("nembra");
        EXPECT_EQ(SendDirectSSTP(ctx, &frmDebug, script, sender, c.sendToAll, 0, 0, 0), -1);
        ASSERT_EQ(tp.windowMessages.messages.size(), c.targets.size());
        for (std::size_t i = 0; i < c.targets.size(); ++i) {
            const auto& m = tp.windowMessages.messages[i];
            EXPECT_EQ(m.target, c.targets[i]);
            EXPECT_EQ(m.wParam, 1234u);
            EXPECT_EQ(m.dwData, 9801u);
            // one "\w8\e" each, not one more per window
            EXPECT_EQ(m.data, QByteArray("SEND SSTP/1.4\r\nSender: nembra\r\nScript: \\h\\s0test\\w8\\e\r\nHWnd:1234\r\nCharset: SJIS"));
        }
        // Unlike SendSSTP, this route leaves the caller's script without the ending it adds.
        EXPECT_EQ(script, QStringLiteral("\\h\\s0test"));
    }
}

// A script of blanks alone counts as empty. The default sentence is used only without an event:
// event 6 has no table, so nothing stands before the ending.
TEST_F(DirectSSTPTest, DefaultsForAnEmptyScriptAndSender)
{
    struct Case {
        const char* script;
        int16_t useEvent;
        int16_t event;
        const char16_t* sent;
    };
    const Case cases[] = {
        {"", 0, 0, u"\\s4これ、そのままだと空文字だよ…。\\w9\\w9\\w8\\w8\\e"},
        {"   ", 0, 0, u"\\s4これ、そのままだと空文字だよ…。\\w9\\w9\\w8\\w8\\e"},
        {"", -1, 6, u"\\w8\\e"}, // an event without a table sends the bare ending
    };
    for (const Case& c : cases) {
        tp.windowMessages.messages.clear();
        QString script = QString::fromUtf8(c.script), sender;
        SendDirectSSTP(ctx, &frmDebug, script, sender, 0, c.useEvent, -1, c.event);
        EXPECT_EQ(sender, QStringLiteral("nembra"));
        ASSERT_EQ(tp.windowMessages.messages.size(), 1u);
        EXPECT_EQ(scriptOf(0), QString::fromUtf16(c.sent)) << c.script;
    }
}

// The tables must be filled by MakeSakuraScript first. Both windows may get the same line by
// chance, so the proof of separate picks is the two log entries, not two different texts.
TEST_F(DirectSSTPTest, EventScriptsArePickedAnewForEachWindow)
{
    MakeSakuraScript(ctx);
    QString script, sender;
    EXPECT_EQ(SendDirectSSTP(ctx, &frmDebug, script, sender, -1, -1, -1, 0), -1);
    ASSERT_EQ(tp.windowMessages.messages.size(), 2u);
    const auto& lines = ctx.SakuraScript[0];
    for (std::size_t i = 0; i < 2; ++i) {
        const QString sent = scriptOf(i);
        ASSERT_TRUE(sent.endsWith(QStringLiteral("\\w8\\e")));
        // The ending "\w8\e" is 5 characters long; without it the text must be one of the table's
        // lines.
        EXPECT_NE(std::find(lines.begin(), lines.end(), sent.chopped(5)), lines.end()) << sent.toStdString();
    }
    EXPECT_EQ(LogWithoutTimes(ctx).filter(QStringLiteral("(GetRandomSakuraScript) , AC: True; Mode: 0")).size(), 2);
}

// One window taking the request is enough for -1. Sending to one tries the first entry alone: when
// 501 is gone, it does not go on to 502.
TEST_F(DirectSSTPTest, NoWindowTakingTheRequestIsAFailure)
{
    struct Case {
        const char* name;
        bool block;
        std::map<uint32_t, int64_t> windows;
        int16_t sendToAll;
        int16_t expected;
    };
    const Case cases[] = {
        {"no mascot", false, {{501, 1}, {502, 1}}, -1, 0},
        {"block left behind by a mascot that is gone", true, {}, -1, 0},
        {"only the second answers, sending to one", true, {{502, 1}}, 0, 0},
        {"only the second answers, sending to all", true, {{502, 1}}, -1, -1},
    };
    for (const Case& c : cases) {
        // Called again by hand because an earlier row may have cleared the shared block.
        SetUp();
        if (!c.block)
            tp.sharedMemory.objects.clear();
        tp.windowMessages.windows = c.windows;
        QString script = QStringLiteral("x"), sender;
        EXPECT_EQ(SendDirectSSTP(ctx, &frmDebug, script, sender, c.sendToAll, 0, 0, 0), c.expected) << c.name;
    }
}

} // namespace
} // namespace nembra
