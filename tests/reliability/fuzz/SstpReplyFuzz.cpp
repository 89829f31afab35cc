// The SSTP reply's status line: whatever a peer sends, the parse ends, and what it accepts is an
// "SSTP/" line with a three-digit code.
#include "FuzzCheck.h"
#include "SstpClient.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    const nembra::sstp::StatusLine s = nembra::sstp::ParseStatusLine(line);
    if (s.valid) {
        FUZZ_CHECK(line.rfind("SSTP/", 0) == 0);
        FUZZ_CHECK(s.code >= 0 && s.code <= 999);
    }
    (void)nembra::sstp::HeaderValue(line.c_str());
    FUZZ_CHECK(nembra::sstp::HeaderValue(line.c_str()).find_first_of("\r\n") == std::string::npos);
    (void)nembra::sstp::PortsFromText(line.c_str());
    return 0;
}
