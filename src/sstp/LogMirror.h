#pragma once

#include <QString>

namespace nembra {

class AppContext;

// Lets the log hand each entry to MirrorLogEntry while monitoring is on.
void InstallLogMirror(AppContext& ctx);

// One entry's message to the mascot over SEND/1.1, framed and defaulted as SendSSTP does, the
// library opened and closed around it. Results are ignored: the entry is stored already.
void MirrorLogEntry(AppContext& ctx, const QString& message);

} // namespace nembra
