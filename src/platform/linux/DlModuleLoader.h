#pragma once

#include "platform/ModuleLoader.h"

#include <QString>

#include <vector>

namespace nembra {

// Libraries of the program's folder through the dynamic loader. A Windows name "Name.dll" is
// "libname.so" there. Handles are small numbers standing for the loader's own handles, so a stale
// one is refused instead of being passed to dlclose.
class DlModuleLoader : public ModuleLoader {
public:
    explicit DlModuleLoader(QString folder);

    int32_t LoadLibraryA(const QString& name) override;
    int32_t GetModuleHandleA(const QString& name) override;
    int32_t FreeLibrary(int32_t handle) override;

    // "Keyhook.dll" -> "<folder>/libkeyhook.so"; a name ending in ".so" is taken as it is.
    QString libraryPath(const QString& name) const;

private:
    struct Loaded {
        int32_t handle;
        void* dl;
        QString path;
    };
    int32_t handleFor(void* dl, const QString& path);
    void forget(const QString& path);

    QString folder_;
    std::vector<Loaded> loaded_;
    int32_t next_ = 1;
};

} // namespace nembra
