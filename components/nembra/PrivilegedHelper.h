#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace nembra::longrun {

// Exit statuses of nembra-cpufreq-helper, which the library reads back as refusals.
namespace helperexit {
constexpr int Applied = 0;
constexpr int NotOffered = 2;
constexpr int RefusedByKernel = 3;
constexpr int Usage = 64;
constexpr int NoCpufreq = 69;
// What the library answers itself when there is nothing it may run; never a program's status.
constexpr int PkexecMissing = -2;
constexpr int HelperMissing = -3;
} // namespace helperexit

// The privileged side of a change an ordinary user may not write: runs the helper with one command
// ("mode 2", "range 20 80", as words).
class PrivilegedHelper {
public:
    virtual ~PrivilegedHelper() = default;
    // The helper's exit status, or -1 when it could not be started, was killed or ran out of time.
    virtual int run(const std::vector<std::string>& words) = 0;
};

// Starts a program (pkexec with the helper's fixed path, in the shipped library) with the command's
// words after its own, without a shell and with an empty environment, and waits for it up to a bound.
class ProcessHelper : public PrivilegedHelper {
public:
    ProcessHelper(std::vector<std::string> program, std::chrono::milliseconds timeout);
    ~ProcessHelper() override;
    int run(const std::vector<std::string>& words) override;

private:
    void reapStragglers();

    std::vector<std::string> program_;
    std::chrono::milliseconds timeout_;
    std::vector<pid_t> stragglers_; // children we could not stop (pkexec's root child); reaped later
};

// Stands where the helper cannot be run, so a refusal can say what is missing.
class MissingHelper : public PrivilegedHelper {
public:
    explicit MissingHelper(int status) : status_(status) {}
    int run(const std::vector<std::string>&) override { return status_; }

private:
    int status_;
};

// The helper at helper, started through pkexec at pkexec; a MissingHelper naming what is missing
// when either is not there. pkexec lets an active session run the helper without a password, so a
// copy this user could replace (not root's, or writable by others, or in such a folder) counts
// as missing too.
std::shared_ptr<PrivilegedHelper> InstalledHelper(const std::string& pkexec, const std::filesystem::path& helper,
                                                  std::chrono::milliseconds timeout);

} // namespace nembra::longrun
