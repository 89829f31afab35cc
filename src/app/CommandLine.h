#pragma once

#include "app/RemoteRequest.h"

#include <QString>
#include <QStringList>

namespace nembra {

struct ProgramVersion;

// What the command line asks for. Nothing here opens a display, the store or the lock.
struct CommandLine {
    enum class Action {
        Start,   // no options: the program itself
        Help,    // print `text`, exit 0
        Version, // print `text`, exit 0
        Send,    // send `request` to the running copy
        Refuse,  // print `text` (why), exit 1, nothing done
    };
    Action action = Action::Start;
    QString text;
    RemoteRequest request;
};

// `arguments` with the program's name first, as main() has them.
CommandLine ParseCommandLine(const QStringList& arguments, const ProgramVersion& version);

// The exit codes of a command sent to the running copy.
namespace exitcode {
constexpr int Done = 0;
constexpr int Failed = 1;
constexpr int NotRunning = 2;
} // namespace exitcode

// Carries out everything but Start: prints, sends, and returns the exit code.
int RunCommandLine(const CommandLine& commandLine);

} // namespace nembra
