/*
 * Keeps the state behind the C functions: an initialisation count and the last status text, both
 * guarded by one mutex. A call checks the count in Run, makes its exchange with the mutex
 * released, then stores the status for GetLastStatus. InitWinsock must therefore come first, or a
 * call only records "not initialised".
 */
#include "sstp.h"

#include "SstpClient.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

using namespace nembra::sstp;

namespace {

std::mutex lock;
int initialised = 0;
std::string lastStatus;

void SetStatus(const std::string& status)
{
    std::lock_guard guard(lock);
    lastStatus = status;
}

bool Initialised()
{
    std::lock_guard guard(lock);
    return initialised > 0;
}

Outcome Run(const char* host, const std::string& request, Body body = Body::None)
{
    if (!Initialised())
        return {result::NotInitialised, "not initialised", false};
    const std::string name = host && *host ? host : "localhost";
    return Exchange(name, PortsFromText(std::getenv("NEMBRA_SSTP_PORTS")), request, Clock::now() + kCallBound, body);
}

} // namespace

extern "C" {

int16_t InitWinsock(void)
{
    std::lock_guard guard(lock);
    ++initialised;
    return 1;
}

int16_t CheckSSTPServer(void)
{
    const Outcome outcome = Run("localhost", BuildCheckRequest(), Body::UpToEmptyLine);
    SetStatus(outcome.status);
    // An error status such as 400 still counts as an answer here.
    return outcome.answered ? 1 : 0;
}

int16_t SSTPSendMessage(int32_t* /*hwnd*/, const char* host, const char* sender, const char* script, const char* extra)
{
    const Outcome outcome = Run(host, BuildSendRequest(sender, script, extra));
    SetStatus(outcome.status);
    return outcome.result;
}

void GetLastStatus(char status[255])
{
    if (!status)
        return;
    std::lock_guard guard(lock);
    // "SSTP/1.1 200 OK" has 15 bytes, so 240 blanks follow; longer text is cut at 255.
    const std::size_t n = std::min<std::size_t>(lastStatus.size(), 255);
    std::memcpy(status, lastStatus.data(), n);
    std::memset(status + n, ' ', 255 - n);
}

void CloseWinsock(void)
{
    std::lock_guard guard(lock);
    // Surplus calls stop at 0, so a later InitWinsock counts from 1 again.
    if (initialised > 0)
        --initialised;
}

} // extern "C"
