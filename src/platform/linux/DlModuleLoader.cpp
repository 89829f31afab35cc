/*
 * Imitates the Windows module calls with dlopen and dlclose, keeping a table that ties each small
 * number to a loader handle and a path. The loader itself is asked whether a library is still
 * mapped, so the table is corrected when a lookup or a release finds it gone. The table has no
 * lock.
 */
#include "platform/linux/DlModuleLoader.h"

#include <QFile>

#include <algorithm>

#include <dlfcn.h>

#include <cstdio>

namespace nembra {

namespace {

// A reference we do not keep: it only asks whether the library is still mapped.
void* StillLoaded(const QString& path)
{
    // A non-null answer adds a reference, which the caller must give back with dlclose.
    return ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
}

} // namespace

DlModuleLoader::DlModuleLoader(QString folder) : folder_(std::move(folder)) {}

QString DlModuleLoader::libraryPath(const QString& name) const
{
    QString file = name;
    if (file.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        file = QStringLiteral("lib") + file.chopped(4).toLower() + QStringLiteral(".so");
    // A name containing a slash is used as a path of its own; the folder is put only before bare
    // names.
    return file.contains(u'/') ? file : folder_ + u'/' + file;
}

int32_t DlModuleLoader::handleFor(void* dl, const QString& path)
{
    // Loading the same library again gives the same loader handle, and so the same number as
    // before.
    for (const Loaded& l : loaded_)
        if (l.dl == dl && l.path == path)
            return l.handle;
    loaded_.push_back(Loaded{next_++, dl, path});
    return loaded_.back().handle;
}

void DlModuleLoader::forget(const QString& path)
{
    std::erase_if(loaded_, [&](const Loaded& l) { return l.path == path; });
}

int32_t DlModuleLoader::LoadLibraryA(const QString& name)
{
    const QString path = libraryPath(name);
    void* dl = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        std::fprintf(stderr, "nembra: %s\n", ::dlerror());
        return 0;
    }
    return handleFor(dl, path);
}

int32_t DlModuleLoader::GetModuleHandleA(const QString& name)
{
    const QString path = libraryPath(name);
    void* dl = StillLoaded(path);
    if (!dl) {
        forget(path);
        return 0;
    }
    ::dlclose(dl);
    return handleFor(dl, path);
}

int32_t DlModuleLoader::FreeLibrary(int32_t handle)
{
    const auto it = std::find_if(loaded_.begin(), loaded_.end(), [&](const Loaded& l) { return l.handle == handle; });
    if (it == loaded_.end())
        return 0;
    void* probe = StillLoaded(it->path);
    // The path may be mapped anew under another loader handle; the old number is then stale and is
    // dropped.
    if (!probe || probe != it->dl) {
        if (probe)
            ::dlclose(probe);
        loaded_.erase(it);
        return 0;
    }
    ::dlclose(probe);
    // The entry stays, because other references may still hold the library. Once it is unmapped,
    // the next use of the number finds that out and removes it.
    return ::dlclose(it->dl) == 0 ? 1 : 0;
}

} // namespace nembra
