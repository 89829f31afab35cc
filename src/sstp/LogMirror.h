#pragma once

#include <QString>

#include <cstddef>

namespace nembra {

class AppContext;

// Waiting entries at most; when one more comes, the oldest waiting one is dropped.
constexpr std::size_t kMirrorQueueLength = 64;

// Lets the log hand each entry to the mascot while monitoring is on. The entries go out in order
// from a thread of their own, started with the first one: a silent mascot costs every entry up to
// two seconds for the check and two for the send, and the GUI thread must not wait for that.
void InstallLogMirror(AppContext& ctx);

// One entry's message to the mascot over SEND/1.1, framed and defaulted as SendSSTP does, with
// the library opened and closed around it: framed here, sent from the queue. Results are ignored:
// the entry is stored already.
void MirrorLogEntry(AppContext& ctx, const QString& message);

// Returns once every entry handed over so far has gone out or been dropped. For tests: the
// program never waits on the mascot.
void DrainLogMirror(AppContext& ctx);

} // namespace nembra
