#include "platform/linux/DlLibrary.h"

#include "error/ProgramError.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace nembra {

DlLibrary::DlLibrary(QString path) : path_(std::move(path)) {}

DlLibrary::~DlLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

void* DlLibrary::function(const char* name, void*& cache)
{
    if (cache)
        return cache;
    if (!handle_) {
        handle_ = ::dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw ProgramError(err::FileNotFound, ErrorDescription(err::FileNotFound) + QStringLiteral(": ")
                                                      + QFileInfo(path_).fileName());
    }
    cache = ::dlsym(handle_, name);
    if (!cache)
        throw ProgramError(err::EntryPointNotFound, QStringLiteral("DLL のエントリ ポイント %1 が %2 に見つかりません。")
                                                        .arg(QLatin1String(name), QFileInfo(path_).fileName()));
    return cache;
}

void* DlLibrary::optionalFunction(const char* name, void*& cache)
{
    if (!cache && handle_)
        cache = ::dlsym(handle_, name);
    return cache;
}

} // namespace nembra
