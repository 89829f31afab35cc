/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal by sending the number as one byte through a
 * socket pair. OnSignal writes to g_pipe[0] in signal context; ReadableFds watches g_pipe[1] and
 * runs the lambda that reads the byte and emits. The pair is global because a signal handler gets
 * no object pointer.
 */
#include "platform/linux/TerminationSignals.h"

#include "platform/linux/ReadableFds.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nembra {

namespace {

int g_pipe[2] = {-1, -1};

void OnSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // Without the pair no handler is installed, so the three signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    // The reading end never blocks: it is read only when ready, but a stray call must not hold.
    ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
    if (ReadableFds* fds = ReadableFds::shared()) {
        fds->add(g_pipe[1], [this] {
            unsigned char byte = 0;
            if (::read(g_pipe[1], &byte, 1) == 1)
                Q_EMIT terminationRequested(byte);
        });
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // The default actions return before the watch goes, so no byte is written that nobody would
    // read.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (const int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
    if (g_pipe[1] >= 0) {
        if (ReadableFds* fds = ReadableFds::shared())
            fds->remove(g_pipe[1]);
    }
}

} // namespace nembra
