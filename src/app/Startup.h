#pragma once

namespace nembra {

class AppContext;

// The start-up sequence; returns when the program is ready and the message loop takes over.
void Main(AppContext& ctx);

// The startup log's line naming the system.
void LogTargetSystem(AppContext& ctx);

} // namespace nembra
