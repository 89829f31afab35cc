#pragma once

#include <cstdlib>

namespace nembra {

// Ending the process at once, without unwinding forms or running destructors.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    [[noreturn]] virtual void endProcess(int exitCode) = 0;
};

// Calls through a base pointer are not known to end, so say it once here.
[[noreturn]] inline void EndProcessNow(ProcessControl& process, int exitCode)
{
    process.endProcess(exitCode);
    std::abort();
}

} // namespace nembra
