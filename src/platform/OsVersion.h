#pragma once

#include <QString>

#include <cstdint>

namespace nembra {

// The fields of OSVERSIONINFOA the program looks at.
struct OsVersionInfo {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 0; // 1: 95 family, 2: NT family
    QString csdVersion;
};

class OsVersion {
public:
    virtual ~OsVersion() = default;
    // False when the system cannot say.
    virtual bool getVersionEx(OsVersionInfo& info) const = 0;
    // The real system's name for people ("Debian GNU/Linux 12 (Linux 6.1.0)"); empty where the
    // Windows version already names it.
    virtual QString systemName() const = 0;
};

} // namespace nembra
