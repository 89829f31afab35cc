#pragma once

#include "platform/Clock.h"
#include "platform/FontCatalog.h"
#include "platform/MemoryInfo.h"
#include "platform/OsVersion.h"
#include "platform/ProcessControl.h"
#include "platform/ProgramFile.h"

namespace nembra {

class LinuxClock : public Clock {
public:
    QDateTime localNow() const override;
    int64_t secondsSinceEpoch() const override;
};

class LinuxProgramFile : public ProgramFile {
public:
    explicit LinuxProgramFile(QString fallbackLogFolder);
    QString folder() const override { return folder_; }
    QString executableName() const override { return name_; }
    ProgramVersion version() const override;
    QString fallbackLogFolder() const override { return fallback_; }
    QString stateFolder() const override { return fallback_; }

private:
    QString folder_;
    QString name_;
    QString fallback_;
};

class LinuxProcessControl : public ProcessControl {
public:
    [[noreturn]] void endProcess(int exitCode) override;
    void tellStarter(const QString& line) override;
};

// Linux presents itself as an NT 5.2 system: translucency, processor control and authorised suspend.
class LinuxOsVersion : public OsVersion {
public:
    LinuxOsVersion();
    bool getVersionEx(OsVersionInfo& info) const override;
    QString systemName() const override;

private:
    uint32_t buildNumber_ = 0; // the kernel's major * 100 + minor; read once, it cannot change while we run
};

// sysinfo and /proc/meminfo; sizes that do not fit in 32 bits read as the largest 32-bit value.
class LinuxMemoryInfo : public MemoryInfo {
public:
    MemoryStatus globalMemoryStatus() const override;
};

// The forms ask for Windows' fonts by name. Where those are missing, every form gets the one CJK
// face the indicator already draws with: the Japanese families are that face, and the Latin ones
// are a Latin face with that face behind it for Japanese text, so no form loads a second CJK face
// as its fallback. Both faces are the indicator's stand-ins too.
class QtFontCatalog : public FontCatalog {
public:
    static constexpr const char* kCjkFace = "IPAPGothic";
    static constexpr const char* kLatinFace = "DejaVu Sans";

    QtFontCatalog();
    QString resolve(const QString& requested) const override;
};

} // namespace nembra
