#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/socket.h>

namespace nembra::sstp {

using Clock = std::chrono::steady_clock;

// Everything one call may spend on the network, connects and reads together.
constexpr std::chrono::milliseconds kCallBound{2000};

// How long an answer's body may take once its header is in.
constexpr std::chrono::milliseconds kBodyWait{500};

// The results SSTPSendMessage gives besides a server's own status code.
namespace result {
constexpr int16_t Sent = 0;
constexpr int16_t Unreachable = -1;
constexpr int16_t NoReply = -2;
constexpr int16_t NotSstp = -3;
constexpr int16_t NotInitialised = -4;
} // namespace result

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

Address Ipv4Loopback();
bool SameAddress(const Address& a, const Address& b);

// The addresses to try in order. A mascot on this system listens on IPv4 only, so "localhost"
// always includes 127.0.0.1, first, even where the resolver puts ::1 first or leaves it out.
std::vector<Address> CandidateAddresses(const std::string& host, std::vector<Address> resolved);

// The ports to try in order: 9801 then 11000, unless the text (NEMBRA_SSTP_PORTS) names others.
std::vector<uint16_t> PortsFromText(const char* text);

// A header value on one line: CR and LF would end the header early or add headers of their own.
std::string HeaderValue(const char* text);

std::string BuildSendRequest(const char* sender, const char* script, const char* extra);
std::string BuildCheckRequest();

struct StatusLine {
    bool valid = false; // "SSTP/x.y NNN ..."
    int code = 0;
};
StatusLine ParseStatusLine(const std::string& line);

struct Outcome {
    int16_t result = result::Unreachable;
    std::string status;
    bool answered = false; // a status line came back
};

// A SEND is answered by a header alone; an EXECUTE also by a body ended by its own empty line.
enum class Body { None, UpToEmptyLine };

// One request to the host: each address on the first port, then the next port, until a server
// takes the connection; the reply is read up to its empty line and the connection closed. The
// whole exchange ends by the deadline.
Outcome Exchange(const std::string& host, const std::vector<uint16_t>& ports, const std::string& request,
                 Clock::time_point deadline, Body body = Body::None);

} // namespace nembra::sstp
