#include "core/Commands.h"

#include "core/AppContext.h"
#include "platform/ProcessControl.h"

namespace nembra {

void ExitCommand(AppContext& ctx)
{
    if (ctx.commands.exit)
        ctx.commands.exit();
    // Unwired (or a wiring that returned): still an end, never a way back into a half-closed program.
    EndProcessNow(*ctx.platform.process, 0);
}

} // namespace nembra
