/*
 * Loads the SSTP library at run time, drives its C functions against loopback fixture servers, and
 * then calls the sstp helpers for addresses, ports, status lines and requests directly. A typical
 * library test starts a fixture server, puts its port into NEMBRA_SSTP_PORTS, makes the call, and
 * compares the return value, the status record and the bytes the server received. That variable
 * belongs to the whole process, so the ports must be set before the call they are meant to steer.
 * Sending and checking also need InitWinsock first, balanced by CloseWinsock; SstpLibraryTest does
 * both around each test.
 */
#include "FixtureSstpServer.h"
#include "SstpClient.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using fixture::FixtureSstpServer;
using fixture::RefusedPort;
using Mode = FixtureSstpServer::Mode;
using SteadyClock = std::chrono::steady_clock;

// The library as the program loads it.
struct Library {
    // This member has to stay first: members are initialised in declaration order, and the
    // pointers below look their names up through it. RTLD_NOW makes an unresolved symbol show as a
    // null handle here instead of a failure in a later call. The handle is not closed, so another
    // Library in this process gets the same loaded copy with its state; each test must leave its
    // InitWinsock calls balanced.
    void* handle = ::dlopen(NEMBRA_SSTP_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // The cast checks nothing: the pointer type given must match the exported function by hand,
    // and the name must be the plain C one.
    template <typename Fn>
    Fn get(const char* name) const { return reinterpret_cast<Fn>(::dlsym(handle, name)); }
    int16_t (*InitWinsock)() = get<int16_t (*)()>("InitWinsock");
    int16_t (*CheckSSTPServer)() = get<int16_t (*)()>("CheckSSTPServer");
    int16_t (*SSTPSendMessage)(int32_t*, const char*, const char*, const char*, const char*) =
        get<int16_t (*)(int32_t*, const char*, const char*, const char*, const char*)>("SSTPSendMessage");
    void (*GetLastStatus)(char*) = get<void (*)(char*)>("GetLastStatus");
    void (*CloseWinsock)() = get<void (*)()>("CloseWinsock");

    // Reads the status record and drops its blank padding. The buffer is one byte longer than the
    // record and filled with '#', so a write past 255 bytes shows in the last byte, and a record
    // left short keeps '#' characters that make the caller's comparison fail.
    std::string status() const
    {
        char record[256];
        std::memset(record, '#', sizeof(record));
        GetLastStatus(record);
        EXPECT_EQ(record[255], '#') << "the record is 255 bytes";
        std::string text(record, 255);
        // For a record of blanks alone the search gives npos, and npos + 1 wraps to 0, so the
        // result is empty.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
};

// Joins the ports with commas, so {1, 2} becomes "1,2", and replaces the list of the test before.
// SstpLibraryTest runs InitWinsock before its tests get here, so the library has to read the list
// after initialisation for these tests to pass.
void UsePorts(std::initializer_list<uint16_t> ports)
{
    std::string text;
    for (uint16_t p : ports)
        text += (text.empty() ? "" : ",") + std::to_string(p);
    ::setenv("NEMBRA_SSTP_PORTS", text.c_str(), 1);
}

const char* const kOk = "SSTP/1.1 200 OK\r\nCharset: Shift_JIS\r\n\r\n";

class SstpLibraryTest : public ::testing::Test {
protected:
    Library lib;
    void SetUp() override
    {
        ASSERT_NE(lib.handle, nullptr) << ::dlerror();
        ASSERT_EQ(lib.InitWinsock(), 1);
    }
    void TearDown() override { lib.CloseWinsock(); }

    // Sends with an empty extra text. The window handle is a local passed by address, valid for
    // this call alone; the expected request has no line for it.
    int16_t send(const char* host = "localhost", const char* script = "\\h\\s0test\\w8\\s0")
    {
        int32_t hwnd = 1234;
        return lib.SSTPSendMessage(&hwnd, host, "nembra", script, "");
    }
};

// Pins down the result rule: a 2xx status gives 0, any other valid status gives its own number
// (400 gives 400), no usable reply gives -2, and a first line that is not a valid status line
// gives -3 with that line quoted in the status.
TEST_F(SstpLibraryTest, EachKindOfServerGivesItsResultAndStatus)
{
    struct Case {
        const char* name;
        Mode mode;
        const char* reply;
        int16_t result;
        const char* status;
    };
    const Case cases[] = {
        {"accepted", Mode::ReplyAndClose, kOk, 0, "SSTP/1.1 200 OK"},
        {"accepted, no content", Mode::ReplyAndClose, "SSTP/1.1 204 No Content\r\n\r\n", 0, "SSTP/1.1 204 No Content"},
        {"bad request", Mode::ReplyAndClose, "SSTP/1.1 400 Bad Request\r\n\r\n", 400, "SSTP/1.1 400 Bad Request"},
        {"not implemented", Mode::ReplyAndClose, "SSTP/1.1 501 Not Implemented\r\n\r\n", 501, "SSTP/1.1 501 Not Implemented"},
        {"never closes", Mode::ReplyAndStayOpen, kOk, 0, "SSTP/1.1 200 OK"},
        {"bare line feeds", Mode::ReplyAndStayOpen, "SSTP/1.0 200 OK\n\n", 0, "SSTP/1.0 200 OK"},
        {"silent", Mode::Silent, "", -2, "timeout"},
        {"closes without a reply", Mode::CloseWithoutReply, "", -2, "closed without reply"},
        {"not SSTP", Mode::ReplyAndClose, "HTTP/1.0 400 Bad Request\r\n\r\n", -3, "bad reply: HTTP/1.0 400 Bad Request"},
        // Only 2xx is sent: a status of 000 must not pass for our own 0.
        {"status 000", Mode::ReplyAndStayOpen, "SSTP/1.1 000 OK\r\n\r\n", -3, "bad reply: SSTP/1.1 000 OK"},
        {"status 100", Mode::ReplyAndStayOpen, "SSTP/1.1 100 Continue\r\n\r\n", 100, "SSTP/1.1 100 Continue"},
        {"status 300", Mode::ReplyAndStayOpen, "SSTP/1.1 300 Moved\r\n\r\n", 300, "SSTP/1.1 300 Moved"},
        // A blank header block at once is no reply; nothing was waited for.
        {"empty reply at once", Mode::ReplyAndStayOpen, "\r\n\r\n", -2, "no reply"},
    };
    for (const Case& c : cases) {
        // A new server for each row keeps requests() down to this row's single request.
        FixtureSstpServer server(c.mode, c.reply);
        UsePorts({server.port()});
        const auto start = SteadyClock::now();
        EXPECT_EQ(send(), c.result) << c.name;
        // The bound holds whatever the server does.
        EXPECT_LT(SteadyClock::now() - start, std::chrono::milliseconds(2500)) << c.name;
        EXPECT_EQ(lib.status(), c.status) << c.name;
        // Stops here when nothing arrived, since the next check indexes the first request.
        ASSERT_EQ(server.requests().size(), 1u) << c.name;
        EXPECT_EQ(server.requests()[0],
                  "SEND SSTP/1.1\r\nSender: nembra\r\nScript: \\h\\s0test\\w8\\s0\r\nCharset: Shift_JIS\r\n\r\n")
            << c.name;
        if (c.mode == Mode::ReplyAndStayOpen) {
            // Done at the reply's empty line: neither the server's close nor the bound is awaited.
            EXPECT_LT(SteadyClock::now() - start, sstp::kCallBound / 2) << c.name;
            EXPECT_TRUE(server.waitForClientClose(std::chrono::seconds(5))) << "the client closes after the reply";
        }
    }
}

TEST_F(SstpLibraryTest, ScriptBytesGoOutAsTheyAre)
{
    FixtureSstpServer server(Mode::ReplyAndClose, kOk);
    UsePorts({server.port()});
    // Hex escapes take as many hex digits as follow, so each must be followed by a backslash or
    // the end of the literal. The second bytes 0x65, 0x58, 0x67 and 0x63 are also ASCII letters,
    // so any byte-wise change to letters would damage the text.
    const std::string sjis = "\\h\\s0\x83\x65\x83\x58\x83\x67\x81\x63\\w8\\s0"; // テスト… in Shift-JIS
    EXPECT_EQ(send("localhost", sjis.c_str()), 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].find("Script: " + sjis + "\r\n"), std::string::npos);
}

// A refused connection moves on to the next port in the list. When the last one refuses as well,
// the call gives -1 and the status names the refusal.
TEST_F(SstpLibraryTest, RefusedPortsAreTriedInOrder)
{
    RefusedPort first;
    FixtureSstpServer second(Mode::ReplyAndClose, kOk);
    UsePorts({first.port(), second.port()}); // as 9801 then 11000
    EXPECT_EQ(send(), 0);
    EXPECT_EQ(second.requests().size(), 1u);

    RefusedPort only;
    UsePorts({only.port()});
    EXPECT_EQ(send(), -1);
    EXPECT_EQ(lib.status(), "connect: refused");
}

// An empty host behaves as "localhost", and the name is matched in any letter case. The "::1" row
// needs an IPv6 loopback on the machine running the test.
TEST_F(SstpLibraryTest, HostsByNameAndAddress)
{
    struct Case {
        const char* host;
        const char* listen;
    };
    // A mascot that listens on IPv4 only is reached by "localhost" however the resolver orders it.
    const Case cases[] = {{"localhost", "127.0.0.1"}, {"LOCALHOST", "127.0.0.1"}, {"127.0.0.1", "127.0.0.1"},
                          {"::1", "::1"}, {"", "127.0.0.1"}};
    for (const Case& c : cases) {
        FixtureSstpServer server(Mode::ReplyAndClose, kOk, c.listen);
        UsePorts({server.port()});
        EXPECT_EQ(send(c.host), 0) << c.host;
        EXPECT_EQ(server.requests().size(), 1u) << c.host;
    }
}

// Here a 400 counts as an answer, unlike in a send, where it is a failure: the check asks whether
// something speaks SSTP on the port. Silence and a refused connection both give 0.
TEST_F(SstpLibraryTest, CheckAsksAQuestionAnyServerAnswers)
{
    struct Case {
        Mode mode;
        const char* reply;
        int16_t answers;
    };
    const Case cases[] = {
        {Mode::ReplyAndStayOpen, "SSTP/1.0 200 OK\r\n\r\nnembra\r\n", 1},
        {Mode::ReplyAndClose, "SSTP/1.0 400 Bad Request\r\n\r\n", 1},
        {Mode::Silent, "", 0},
    };
    for (const Case& c : cases) {
        FixtureSstpServer server(c.mode, c.reply);
        UsePorts({server.port()});
        EXPECT_EQ(lib.CheckSSTPServer(), c.answers) << c.reply;
        ASSERT_EQ(server.requests().size(), 1u);
        // rfind with position 0 can match only at the very start, so this tests that the request
        // begins with the line.
        EXPECT_EQ(server.requests()[0].rfind("EXECUTE SSTP/1.0\r\n", 0), 0u);
        EXPECT_NE(server.requests()[0].find("Command: GetVersion\r\n"), std::string::npos);
    }
    RefusedPort nobody;
    UsePorts({nobody.port()});
    EXPECT_EQ(lib.CheckSSTPServer(), 0);
}

TEST_F(SstpLibraryTest, CheckWaitsForTheAnswersBodyButASendDoesNot)
{
    // A mascot writes GetVersion's answer after its header; leaving before it makes it report errors.
    FixtureSstpServer check(Mode::ReplyThenBody, "SSTP/1.0 200 OK\r\n\r\n", "127.0.0.1", "ninix-aya 5.0.9\r\n\r\n");
    UsePorts({check.port()});
    EXPECT_EQ(lib.CheckSSTPServer(), 1);
    EXPECT_TRUE(check.waitForClientClose(std::chrono::seconds(5)));
    EXPECT_FALSE(check.closedBeforeBody());

    // This local hides the fixture's method of the same name, hence this->send() below.
    FixtureSstpServer send(Mode::ReplyThenBody, kOk, "127.0.0.1", "late\r\n\r\n");
    UsePorts({send.port()});
    EXPECT_EQ(this->send(), 0);
    EXPECT_TRUE(send.waitForClientClose(std::chrono::seconds(5)));
    EXPECT_TRUE(send.closedBeforeBody());
}

// Uses no fixture, because SetUp would already have initialised the library. The count goes 2, 1
// (still sends), 0 (gives -4); the extra close must leave it at 0, for at -1 the next InitWinsock
// would only reach 0 and the last send would fail. Null is accepted for both the window handle and
// the extra text.
TEST(SstpLibrary, CallsNeedInitWinsockAndNest)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr);
    FixtureSstpServer server(Mode::ReplyAndClose, kOk);
    UsePorts({server.port()});
    int32_t hwnd = 1;
    EXPECT_EQ(lib.SSTPSendMessage(&hwnd, "localhost", "a", "b", nullptr), -4);
    EXPECT_EQ(lib.status(), "not initialised");
    EXPECT_EQ(lib.CheckSSTPServer(), 0);
    EXPECT_TRUE(server.requests().empty());

    lib.InitWinsock();
    lib.InitWinsock();
    lib.CloseWinsock();
    EXPECT_EQ(lib.SSTPSendMessage(nullptr, "localhost", "a", "b", nullptr), 0);
    lib.CloseWinsock();
    EXPECT_EQ(lib.SSTPSendMessage(&hwnd, "localhost", "a", "b", nullptr), -4);
    lib.CloseWinsock(); // one too many changes nothing
    EXPECT_EQ(lib.InitWinsock(), 1);
    EXPECT_EQ(lib.SSTPSendMessage(&hwnd, "localhost", "a", "b", nullptr), 0);
    lib.CloseWinsock();
}

// The line is 13 + 400 = 413 characters long, so the record keeps the first 255: the 13 of the
// status and 242 of the x's. The cut affects the record only, as the send still gives 0.
TEST(SstpLibrary, StatusRecordIsPaddedAndCut)
{
    Library lib;
    ASSERT_NE(lib.handle, nullptr);
    lib.InitWinsock();
    const std::string longLine = "SSTP/1.1 200 " + std::string(400, 'x');
    FixtureSstpServer server(Mode::ReplyAndClose, longLine + "\r\n\r\n");
    UsePorts({server.port()});
    EXPECT_EQ(lib.SSTPSendMessage(nullptr, "localhost", "a", "b", ""), 0);
    EXPECT_EQ(lib.status(), longLine.substr(0, 255));
    lib.CloseWinsock();
}

// Builds the address without a resolver. The family is set both in the socket structure and in the
// Address, and the length is that of the IPv6 structure.
sstp::Address V6Loopback()
{
    sstp::Address a;
    auto& in6 = reinterpret_cast<sockaddr_in6&>(a.storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    a.length = sizeof(in6);
    a.family = AF_INET6;
    return a;
}

// Starts from the IPv4 loopback so that family and length are already filled in, then overwrites
// the address bytes. The text must be a dotted IPv4 address.
sstp::Address V4(const char* text)
{
    sstp::Address a = sstp::Ipv4Loopback();
    ::inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in&>(a.storage).sin_addr);
    return a;
}

// For "localhost" the IPv4 loopback is moved to the front, not added twice: {v6, v4} becomes {v4,
// v6}. It is there even when the resolver found nothing. Other hosts keep the resolver's order.
TEST(SstpClient, LocalhostPutsIpv4LoopbackFirst)
{
    using sstp::Address;
    struct Case {
        const char* host;
        std::vector<Address> resolved;
        std::vector<Address> expected;
    };
    const Address v4 = sstp::Ipv4Loopback();
    const Address v6 = V6Loopback();
    const Address other = V4("192.0.2.1");
    const Case cases[] = {
        {"localhost", {v6}, {v4, v6}},
        {"localhost", {v6, v4}, {v4, v6}},
        {"localhost", {v4, v6}, {v4, v6}},
        {"localhost", {}, {v4}},
        {"mascot.example", {v6, other}, {v6, other}},
    };
    for (const Case& c : cases) {
        const std::vector<Address> got = sstp::CandidateAddresses(c.host, c.resolved);
        ASSERT_EQ(got.size(), c.expected.size()) << c.host;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(sstp::SameAddress(got[i], c.expected[i])) << c.host << " #" << i;
    }
}

TEST(SstpClient, PortsAndStatusLines)
{
    struct PortCase {
        const char* text;
        std::vector<uint16_t> ports;
    };
    // Null and empty text give the two default ports. Bad items are dropped one by one: from
    // "x,70000,0,5" go the non-number, the value above 65535 and the zero, which leaves 5.
    for (const PortCase& c : {PortCase{nullptr, {9801, 11000}}, PortCase{"", {9801, 11000}},
                              PortCase{"40000", {40000}}, PortCase{"1,2", {1, 2}}, PortCase{"x,70000,0,5", {5}}})
        EXPECT_EQ(sstp::PortsFromText(c.text), c.ports) << (c.text ? c.text : "null");

    struct StatusCase {
        const char* line;
        bool valid;
        int code;
    };
    // The code must have exactly three digits and be at least 100, so "20", "2000", "000" and
    // "099" are refused; the reason text may be absent. A refused line has code 0.
    for (const StatusCase& c : {StatusCase{"SSTP/1.1 200 OK", true, 200}, StatusCase{"SSTP/1.0 501", true, 501},
                                StatusCase{"SSTP/1.1 20 OK", false, 0}, StatusCase{"SSTP/1.1 2000 OK", false, 0},
                                StatusCase{"HTTP/1.1 200 OK", false, 0}, StatusCase{"", false, 0},
                                StatusCase{"SSTP/1.1 000 OK", false, 0}, StatusCase{"SSTP/1.1 099", false, 0}}) {
        const sstp::StatusLine s = sstp::ParseStatusLine(c.line);
        EXPECT_EQ(s.valid, c.valid) << c.line;
        EXPECT_EQ(s.code, c.code) << c.line;
    }
}

// CR and LF each become one blank, which is why "a\r\nb" turns into "a  b" with two. A null extra
// text adds no line, and the Charset line follows whatever extra lines there are.
TEST(SstpClient, RequestsKeepEachValueOnItsLine)
{
    EXPECT_EQ(sstp::BuildSendRequest("a\r\nb", "x\ry\nz", nullptr),
              "SEND SSTP/1.1\r\nSender: a  b\r\nScript: x y z\r\nCharset: Shift_JIS\r\n\r\n");
    // Extra text is further header lines; blank ones would end the request early.
    EXPECT_EQ(sstp::BuildSendRequest("s", "t", "Option: nodescript\n\r\nEntry: x\r\n"),
              "SEND SSTP/1.1\r\nSender: s\r\nScript: t\r\nOption: nodescript\r\nEntry: x\r\nCharset: Shift_JIS\r\n\r\n");
}

} // namespace
} // namespace nembra
