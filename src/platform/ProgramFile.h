#pragma once

#include <QString>

namespace nembra {

// The program's own version resource.
struct ProgramVersion {
    int major = 0;
    int minor = 0;
    int revision = 0;
    QString productName;
    QString legalCopyright;
    QString companyName;
};

// Facts about the running executable: where it lives, its name and its version resource.
class ProgramFile {
public:
    virtual ~ProgramFile() = default;
    // Folder of the running executable, without a trailing separator.
    virtual QString folder() const = 0;
    // File name of the executable without its folder.
    virtual QString executableName() const = 0;
    virtual ProgramVersion version() const = 0;
    // Where logs go when the program's folder cannot be written.
    virtual QString fallbackLogFolder() const = 0;
    // Where the program keeps what it gathers while it runs, such as the power history.
    virtual QString stateFolder() const { return fallbackLogFolder(); }
};

} // namespace nembra
