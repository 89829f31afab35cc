#pragma once

#include <QString>

#include <cstdint>

namespace nembra {

// Loading and releasing a shared library by its file name in the program's folder. A handle is a
// positive number, 0 for none, as the program logs and compares it.
class ModuleLoader {
public:
    virtual ~ModuleLoader() = default;
    // Loads the library (one more reference when it is loaded already); 0 on failure.
    virtual int32_t LoadLibraryA(const QString& name) = 0;
    // The handle while the library is loaded, 0 once it is gone; takes no reference.
    virtual int32_t GetModuleHandleA(const QString& name) = 0;
    // Drops one reference; nonzero on success, 0 for a handle that names nothing loaded.
    virtual int32_t FreeLibrary(int32_t handle) = 0;
};

} // namespace nembra
