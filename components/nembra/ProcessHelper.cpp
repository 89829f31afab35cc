/*
 * Runs the privileged helper as a child process and turns its end into one number.
 * InstalledHelper() checks the files and picks either a ProcessHelper or a MissingHelper that
 * answers a fixed status. ProcessHelper::run() spawns the child, waits in WaitUntil() up to the
 * timeout and then tries to kill it. A child it may not kill goes into stragglers_, which the next
 * run and the destructor go through, so that finished children do not stay behind as zombies.
 */
#include "PrivilegedHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace nembra::longrun {

namespace {

int StatusOf(int status)
{
    // A child ended by a signal has no exit status and counts as a failed run.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the child until the deadline; its status, or nothing when it is still running.
bool WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status)
{
#ifdef SYS_pidfd_open
    // The descriptor turns readable when the child exits, so poll() wakes at once. Where the
    // kernel does not offer it, the loop looks every 10 ms instead.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    const int pidfd = -1;
#endif
    for (;;) {
        // Asked before the clock is read, so a child that has already ended is collected even when
        // the deadline has passed.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            if (pidfd >= 0)
                ::close(pidfd);
            return done == pid;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (pidfd >= 0) {
            pollfd ready{pidfd, POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        } else {
            const timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return false;
}

} // namespace

ProcessHelper::ProcessHelper(std::vector<std::string> program, std::chrono::milliseconds timeout)
    : program_(std::move(program)), timeout_(timeout) {}

ProcessHelper::~ProcessHelper() { reapStragglers(); }

// Never blocks: a child still running stays in the list for the next pass, and one that is no
// longer ours to wait for is dropped.
void ProcessHelper::reapStragglers()
{
    std::erase_if(stragglers_, [](pid_t pid) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        return done == pid || (done < 0 && errno == ECHILD);
    });
}

int ProcessHelper::run(const std::vector<std::string>& words)
{
    reapStragglers();
    if (program_.empty())
        return -1;
    // argv points into these strings, so they must stay alive and unchanged until the spawn has
    // returned.
    std::vector<std::string> arguments = program_;
    arguments.insert(arguments.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // The child gets /dev/null for input, output and errors, so it can neither read the program's
    // terminal nor write to it.
    for (const int fd : {0, 1, 2})
        ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawn() returns the error number itself. No child is left to wait for here.
    if (error != 0)
        return -1;

    int status = 0;
    if (WaitUntil(pid, std::chrono::steady_clock::now() + timeout_, status))
        return StatusOf(status);
    // Out of time. pkexec's child runs as root and may not be ours to stop: then reap it later.
    if (::kill(pid, SIGKILL) == 0)
        ::waitpid(pid, &status, 0);
    else
        stragglers_.push_back(pid);
    return -1;
}

std::shared_ptr<PrivilegedHelper> InstalledHelper(const std::string& pkexec, const std::filesystem::path& helper,
                                                  std::chrono::milliseconds timeout)
{
    const auto rootOwned = [](const std::filesystem::path& path) {
        struct stat info{};
        return ::stat(path.c_str(), &info) == 0 && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    };
    // The helper first: our package brings pkexec along with it.
    if (::access(helper.c_str(), X_OK) != 0 || !rootOwned(helper) || !rootOwned(helper.parent_path()))
        return std::make_shared<MissingHelper>(helperexit::HelperMissing);
    if (::access(pkexec.c_str(), X_OK) != 0)
        return std::make_shared<MissingHelper>(helperexit::PkexecMissing);
    // The command's words follow these two, as in: pkexec, helper path, mode, 2.
    return std::make_shared<ProcessHelper>(std::vector<std::string>{pkexec, helper.string()}, timeout);
}

} // namespace nembra::longrun
