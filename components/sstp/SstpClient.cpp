/*
 * Carries one SSTP request over TCP under a single deadline and reports a result code with a text.
 * Exchange gets its addresses from LiteralAddresses or else from Resolve, lets CandidateAddresses
 * order them, and tries them port by port until one accepts or a connect times out. The request
 * then goes out through SendAll, and ReadReply collects the answer and judges it with
 * ParseStatusLine. The sockets are non-blocking, so connecting, sending and receiving sleep only
 * in WaitFor, which works from the time left. No state is kept between calls.
 */
#include "SstpClient.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

namespace nembra::sstp {

namespace {

// A reply larger than this is not an SSTP header block; stop reading.
constexpr std::size_t kReplyLimit = 64 * 1024;

int MillisecondsLeft(Clock::time_point deadline)
{
    // The floor of 0 matters because poll takes a negative timeout as a wait without end. The cast
    // drops fractions, so 0.9 ms left becomes 0 and poll only looks once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Owns one descriptor and closes it at the end of the scope, so each return and continue in
// Exchange releases its socket. Copying is disabled because two owners would close the same number
// twice. A negative number from a failed socket call is held but not closed.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The error number is passed in rather than read from errno here, since building strings may
// change errno. Apart from the short form for a refusal, the system's text follows with its first
// letter in lower case.
std::string ErrorText(const char* what, int error)
{
    if (error == ECONNREFUSED)
        return std::string(what) + ": refused";
    std::string text = ::strerror(error);
    if (!text.empty())
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return std::string(what) + ": " + text;
}

// Waits for the socket to become ready; false at the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        // The time left is worked out anew on each turn, so a run of signals cannot stretch the
        // wait beyond the deadline.
        const int n = ::poll(&p, 1, MillisecondsLeft(deadline));
        // An error or hang-up on the socket also counts as ready; the caller's next system call or
        // SO_ERROR query then tells which it was.
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return true; // let the following call report the error
    }
}

// getaddrinfo can wait on a name server for many seconds; it runs on its own thread so the call
// keeps its bound. The library is never unloaded (-z nodelete), so a lookup left running is safe.
bool Resolve(const std::string& host, std::vector<Address>& out, std::string& error, Clock::time_point deadline)
{
    struct Lookup {
        std::promise<std::pair<int, std::vector<Address>>> done;
    };
    // Shared with the thread because the lookup may outlive this call: after a timeout the thread
    // still sets the promise, and its own copy of the pointer keeps that alive. The host is
    // captured by value for the same reason.
    auto lookup = std::make_shared<Lookup>();
    auto answer = lookup->done.get_future();
    std::thread([lookup, host] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &list);
        std::vector<Address> found;
        for (addrinfo* a = list; a; a = a->ai_next) {
            if (a->ai_family != AF_INET && a->ai_family != AF_INET6)
                continue;
            Address address;
            // Only the two families let through above get here, and sockaddr_storage has room for
            // either.
            std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
            address.length = a->ai_addrlen;
            address.family = a->ai_family;
            // Drops repeats but keeps the resolver's order, which is the order of the connection
            // attempts.
            if (std::none_of(found.begin(), found.end(), [&](const Address& f) { return SameAddress(f, address); }))
                found.push_back(address);
        }
        if (list)
            ::freeaddrinfo(list);
        lookup->done.set_value({rc, std::move(found)});
    }).detach();

    if (answer.wait_until(deadline) != std::future_status::ready) {
        error = "resolve: timeout";
        return false;
    }
    auto [rc, found] = answer.get();
    out = std::move(found);
    // False means only that the deadline passed. A failed lookup returns true with an empty list
    // and the text in error, and Exchange turns that into Unreachable.
    if (rc != 0 && out.empty())
        error = std::string("resolve: ") + ::gai_strerror(rc);
    return true;
}

// Settles the host without a name server where it can: "localhost" in any letter case gives both
// loopbacks, and a numeric IPv4 or IPv6 address gives itself. Anything else answers false and
// leaves out untouched, so that Exchange goes on to Resolve. Ports stay 0 until SetPort.
bool LiteralAddresses(const std::string& host, std::vector<Address>& out)
{
    if (::strcasecmp(host.c_str(), "localhost") == 0) {
        Address v6;
        auto& in6 = reinterpret_cast<sockaddr_in6&>(v6.storage);
        in6.sin6_family = AF_INET6;
        in6.sin6_addr = in6addr_loopback;
        v6.length = sizeof(sockaddr_in6);
        v6.family = AF_INET6;
        out = {Ipv4Loopback(), v6};
        return true;
    }
    Address a;
    if (::inet_pton(AF_INET, host.c_str(), &reinterpret_cast<sockaddr_in&>(a.storage).sin_addr) == 1) {
        // inet_pton writes the address bytes alone; the family and length that socket and connect
        // need are set by hand.
        a.storage.ss_family = AF_INET;
        a.length = sizeof(sockaddr_in);
        a.family = AF_INET;
        out = {a};
        return true;
    }
    if (::inet_pton(AF_INET6, host.c_str(), &reinterpret_cast<sockaddr_in6&>(a.storage).sin6_addr) == 1) {
        a.storage.ss_family = AF_INET6;
        a.length = sizeof(sockaddr_in6);
        a.family = AF_INET6;
        out = {a};
        return true;
    }
    return false;
}

// The port must be in network byte order: 9801 is 0x2649 and is stored as the bytes 26 49.
void SetPort(Address& a, uint16_t port)
{
    if (a.family == AF_INET)
        reinterpret_cast<sockaddr_in&>(a.storage).sin_port = htons(port);
    else
        reinterpret_cast<sockaddr_in6&>(a.storage).sin6_port = htons(port);
}

// Exchange moves on to the next address after Refused or Failed, but gives up altogether on
// Timeout.
enum class Connect { Connected, Refused, Failed, Timeout };

// Fills error with the errno value for Refused and Failed. On Timeout it stays as the caller set
// it.
Connect ConnectTo(int fd, const Address& a, Clock::time_point deadline, int& error)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.storage), a.length) == 0)
        return Connect::Connected;
    // A non-blocking connect normally reports EINPROGRESS and finishes later; any other error is
    // final at once.
    if (errno != EINPROGRESS) {
        error = errno;
        return errno == ECONNREFUSED ? Connect::Refused : Connect::Failed;
    }
    if (!WaitFor(fd, POLLOUT, deadline))
        return Connect::Timeout;
    // A writable socket only means that the attempt has ended. SO_ERROR holds how it ended, with 0
    // for a connection.
    socklen_t length = sizeof(error);
    error = 0;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0)
        return Connect::Connected;
    return error == ECONNREFUSED ? Connect::Refused : Connect::Failed;
}

// Sends the whole text, going on from where a partial send stopped. The exact word "timeout" in
// error is part of the contract: Exchange compares against it to choose NoReply over Unreachable.
bool SendAll(int fd, const std::string& data, Clock::time_point deadline, std::string& error)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // Without MSG_NOSIGNAL, a server that has closed the connection would raise SIGPIPE, which
        // by default ends the whole process; this way send returns an error.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline)) {
                error = "timeout";
                return false;
            }
            continue;
        }
        error = ErrorText("send", errno);
        return false;
    }
    return true;
}

// Where the header block ends (just past its empty line), or npos.
std::size_t HeaderEnd(const std::string& data, std::size_t from = 0)
{
    const std::size_t crlf = data.find("\r\n\r\n", from);
    const std::size_t lf = data.find("\n\n", from);
    if (crlf == std::string::npos && lf == std::string::npos)
        return std::string::npos;
    // npos is the largest value of its type, so a form that was not found loses the comparison.
    // With "A\r\n\r\n" the match is at 1 and the block ends at 5.
    return crlf < lf ? crlf + 4 : lf + 2;
}

// Reads up to the empty line that ends the reply's header block; servers keep the connection open
// afterwards, so the end of the stream is not awaited. A reply with a body (an answer to EXECUTE)
// is read to the body's own empty line too, waiting for it only briefly: a server still writing
// when the client has gone reports errors of its own. Error replies have no body.
Outcome ReadReply(int fd, Clock::time_point deadline, Body body)
{
    std::string data;
    char buffer[4096];
    bool closed = false;
    bool timedOut = false;
    std::size_t headerEnd = std::string::npos;
    Clock::time_point bodyDeadline = deadline;
    for (;;) {
        if (headerEnd == std::string::npos) {
            headerEnd = HeaderEnd(data);
            if (headerEnd != std::string::npos) {
                const StatusLine status = ParseStatusLine(data.substr(0, data.find_first_of("\r\n")));
                // Only a 2xx answer to a request that expects a body is read further; in other
                // cases the header is enough.
                if (body == Body::None || !status.valid || status.code < 200 || status.code >= 300)
                    break;
                // The body gets its short wait from now on, but never more than what remains of
                // the whole call.
                bodyDeadline = std::min(deadline, Clock::now() + kBodyWait);
            }
        }
        // The search starts past the header, so the header's own empty line is not taken for the
        // end of the body.
        if (headerEnd != std::string::npos && HeaderEnd(data, headerEnd) != std::string::npos)
            break;
        // Tested before each read, so the data can pass the limit by less than one buffer.
        if (data.size() >= kReplyLimit)
            break;
        if (!WaitFor(fd, POLLIN, headerEnd == std::string::npos ? deadline : bodyDeadline)) {
            // Without a line break the status line may be cut short, so it is not judged. With
            // one, what has arrived is evaluated below despite the timeout.
            if (data.find('\n') == std::string::npos)
                return {result::NoReply, "timeout", false};
            timedOut = true;
            break; // a status line came; the rest is not needed
        }
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            data.append(buffer, std::size_t(n));
            continue;
        }
        // A socket reported as ready may still have nothing to read; the loop then waits again
        // under the same deadline.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        // A read error after some data is handled like the end of the stream: the bytes already
        // received still get judged.
        if (n < 0 && data.empty())
            return {result::NoReply, ErrorText("recv", errno), false};
        closed = true;
        break;
    }

    std::string line = data.substr(0, data.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return {result::NoReply, closed ? "closed without reply" : timedOut ? "timeout" : "no reply", false};
    const StatusLine status = ParseStatusLine(line);
    if (!status.valid)
        return {result::NotSstp, "bad reply: " + line.substr(0, 200), false};
    // Any 2xx becomes 0, so 204 reads as Sent, while 404 is passed on as 404. Both count as
    // answered.
    const int16_t code = status.code >= 200 && status.code < 300 ? result::Sent : int16_t(status.code);
    return {code, line, true};
}

} // namespace

Address Ipv4Loopback()
{
    Address a;
    auto& in = reinterpret_cast<sockaddr_in&>(a.storage);
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.length = sizeof(sockaddr_in);
    a.family = AF_INET;
    return a;
}

// Compares family and address but not the port, so SetPort does not affect the result. Families
// other than AF_INET are read as IPv6, so callers must pass only these two.
bool SameAddress(const Address& a, const Address& b)
{
    if (a.family != b.family)
        return false;
    if (a.family == AF_INET)
        return reinterpret_cast<const sockaddr_in&>(a.storage).sin_addr.s_addr
            == reinterpret_cast<const sockaddr_in&>(b.storage).sin_addr.s_addr;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a.storage).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(b.storage).sin6_addr, sizeof(in6_addr))
        == 0;
}

std::vector<Address> CandidateAddresses(const std::string& host, std::vector<Address> resolved)
{
    if (::strcasecmp(host.c_str(), "localhost") != 0)
        return resolved;
    const Address loopback = Ipv4Loopback();
    std::erase_if(resolved, [&](const Address& a) { return SameAddress(a, loopback); });
    resolved.insert(resolved.begin(), loopback);
    return resolved;
}

std::vector<uint16_t> PortsFromText(const char* text)
{
    std::vector<uint16_t> ports;
    if (text) {
        const std::string s(text);
        std::size_t start = 0;
        while (start <= s.size()) {
            // The last item has no comma after it; the smaller value then takes npos down to the
            // end of the text.
            const std::size_t end = std::min(s.find(',', start), s.size());
            const std::string item = s.substr(start, end - start);
            char* rest = nullptr;
            const long port = std::strtol(item.c_str(), &rest, 10);
            // Items that are not wholly a port number are skipped without an error:
            // "9801,,70000,80x" leaves 9801 alone. If nothing is left, the defaults apply.
            if (!item.empty() && rest && *rest == '\0' && port > 0 && port < 65536)
                ports.push_back(uint16_t(port));
            start = end + 1;
        }
    }
    if (ports.empty())
        ports = {9801, 11000};
    return ports;
}

// Each CR or LF becomes one blank, so "a\r\nb" turns into "a", two blanks and "b". Null gives an
// empty value.
std::string HeaderValue(const char* text)
{
    std::string value = text ? text : "";
    std::replace_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return value;
}

std::string BuildSendRequest(const char* sender, const char* script, const char* extra)
{
    std::string request = "SEND SSTP/1.1\r\n";
    request += "Sender: " + HeaderValue(sender) + "\r\n";
    request += "Script: " + HeaderValue(script) + "\r\n";
    // Further header lines, one per line of the extra text; blank lines would end the request.
    const std::string more = extra ? extra : "";
    std::size_t start = 0;
    while (start < more.size()) {
        std::size_t end = more.find('\n', start);
        if (end == std::string::npos)
            end = more.size();
        std::string line = more.substr(start, end - start);
        // Accepts CRLF as well as LF line ends; the CR is removed here because CRLF is added again
        // below.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos)
            request += line + "\r\n";
        start = end + 1;
    }
    request += "Charset: Shift_JIS\r\n\r\n";
    return request;
}

std::string BuildCheckRequest()
{
    // A question every SSTP server answers and no mascot speaks about.
    return "EXECUTE SSTP/1.0\r\nSender: libsstp\r\nCommand: GetVersion\r\nCharset: Shift_JIS\r\n\r\n";
}

StatusLine ParseStatusLine(const std::string& line)
{
    StatusLine s;
    if (line.rfind("SSTP/", 0) != 0)
        return s;
    const std::size_t space = line.find(' ');
    // Three characters must follow the blank. In "SSTP/1.1 200" the blank is at 8 and the size is
    // 12, which just suffices.
    if (space == std::string::npos || space + 4 > line.size())
        return s;
    const std::string digits = line.substr(space + 1, 3);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return s;
    // The code must end the line or be followed by a blank, so "SSTP/1.1 2000" is not read as 200.
    if (space + 4 < line.size() && line[space + 4] != ' ')
        return s;
    // No status class starts with 0; "000" would otherwise read as our own 0, sent.
    if (digits[0] == '0')
        return s;
    s.valid = true;
    s.code = std::stoi(digits);
    return s;
}

Outcome Exchange(const std::string& host, const std::vector<uint16_t>& ports, const std::string& request,
                 Clock::time_point deadline, Body body)
{
    std::vector<Address> resolved;
    std::string error;
    // Loopback names and numeric addresses need no name server.
    if (!LiteralAddresses(host, resolved) && !Resolve(host, resolved, error, deadline))
        return {result::Unreachable, error, false};
    const std::vector<Address> addresses = CandidateAddresses(host, std::move(resolved));
    if (addresses.empty())
        return {result::Unreachable, error.empty() ? "resolve: no address" : error, false};

    std::string lastError = "connect: refused";
    for (uint16_t port : ports) {
        for (Address address : addresses) {
            SetPort(address, port);
            Socket socket(::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
            if (socket.fd() < 0) {
                lastError = ErrorText("socket", errno);
                continue;
            }
            int code = 0;
            switch (ConnectTo(socket.fd(), address, deadline, code)) {
            case Connect::Timeout:
                // The deadline covers the whole exchange, so no time is left for another address.
                return {result::NoReply, "timeout", false};
            case Connect::Refused:
            case Connect::Failed:
                lastError = ErrorText("connect", code);
                continue;
            case Connect::Connected:
                break;
            }
            std::string sendError;
            // Once connected, no other address is tried, even if sending or reading fails; the
            // request thus goes to one server at most.
            if (!SendAll(socket.fd(), request, deadline, sendError))
                return {sendError == "timeout" ? result::NoReply : result::Unreachable, sendError, false};
            return ReadReply(socket.fd(), deadline, body);
        }
    }
    return {result::Unreachable, lastError, false};
}

} // namespace nembra::sstp
