/*
 * Resets the log, turns SSTP monitoring off and fills the context's build record from the
 * platform's program version and fixed texts. The platform tag is worked out here too.
 */
#include "core/BuildInfo.h"

#include "core/AppContext.h"
#include "core/PlatformInfo.h"
#include "platform/ProgramFile.h"

namespace nembra {

QString FormatVersionString(int major, int minor, int revision)
{
    return QString::number(major) + u'.' + QStringLiteral("%1").arg(minor, 2, 10, QChar(u'0')) + u'.'
        + QStringLiteral("%1").arg(revision, 4, 10, QChar(u'0'));
}

void InitBuildInfo(AppContext& ctx)
{
    ctx.log.reset();
    ctx.SSTPMonitoring = false;

    const ProgramVersion v = ctx.platform.program->version();
    ctx.build.VersionString = FormatVersionString(v.major, v.minor, v.revision);
    ctx.build.ProductName = v.productName;
    ctx.build.LegalCopyright = v.legalCopyright;
    ctx.build.SiteAddress = QStringLiteral("https://www.sorvel-components.example/nembra/");
    ctx.build.SupportAddress = QStringLiteral("support@sorvel-components.example");

    // GetPlatformName hands back the tag already in the context when it meets an unknown platform
    // id, so an old tag left here would survive a second run.
    ctx.PlatformTag.clear();
    ctx.PlatformTag = GetPlatformName(ctx);

    ctx.build.ReleaseLabel = ReleaseLabels();
}

std::array<QString, 2> ReleaseLabels()
{
    return {QStringLiteral("Generic Test container"), QStringLiteral("Evaluation only")};
}

} // namespace nembra
