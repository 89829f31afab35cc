#include "sstp/LogMirror.h"

#include "core/AppContext.h"
#include "sstp/SstpTransport.h"

namespace nembra {

void InstallLogMirror(AppContext& ctx)
{
    ctx.log.mirror = [&ctx](const QString& message) { MirrorLogEntry(ctx, message); };
}

void MirrorLogEntry(AppContext& ctx, const QString& message)
{
    InitSSTP(ctx);
    QString script = message;
    QString host;
    QString sender;
    QString extra;
    SendSSTP(ctx, ctx.forms.frmDebug.data(), script, host, sender, extra);
    CloseSSTP(ctx);
}

} // namespace nembra
