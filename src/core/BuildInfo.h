#pragma once

#include <QString>

#include <array>

namespace nembra {

class AppContext;
struct ProgramVersion;

struct BuildInfo {
    QString VersionString;
    std::array<QString, 2> ReleaseLabel;
    QString SiteAddress;
    QString SupportAddress;
    QString ProductName;
    QString LegalCopyright;
};

// "0.03.0313" for version 0.3 revision 313; the revision keeps every digit beyond four.
QString FormatVersionString(int major, int minor, int revision);

void InitBuildInfo(AppContext& ctx);

// The build's two release labels, as the banner and the version dialog show them.
std::array<QString, 2> ReleaseLabels();

} // namespace nembra
