#pragma once

#include <QString>

#include <cstdlib>

namespace nembra {

// Ending the process at once, without unwinding forms or running destructors.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    [[noreturn]] virtual void endProcess(int exitCode) = 0;
    // A line for whoever started the program (standard error), for an end nobody sits in front of.
    virtual void tellStarter(const QString& line) = 0;
};

// Calls through a base pointer are not known to end, so say it once here.
[[noreturn]] inline void EndProcessNow(ProcessControl& process, int exitCode)
{
    process.endProcess(exitCode);
    std::abort();
}

} // namespace nembra
