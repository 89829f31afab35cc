/*
 * Opens a shared library on demand and hands out its functions as untyped pointers, each kept in a
 * slot the caller owns. A filled slot is answered without the lock; opening and the first lookup
 * in function() happen under it.
 */
#include "platform/linux/DlLibrary.h"

#include "error/ProgramError.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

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
    // Looked up once; the log's mirror calls the SEND/1.1 library from a thread of its own.
    if (void* known = std::atomic_ref<void*>(cache).load(std::memory_order_acquire))
        return known;
    const std::lock_guard guard(lock_);
    // Another thread may have filled the slot while this one waited for the lock.
    if (void* known = std::atomic_ref<void*>(cache).load(std::memory_order_acquire))
        return known;
    if (!handle_) {
        // A failed open leaves handle_ null, so the next call tries again.
        handle_ = ::dlopen(QFile::encodeName(path_).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw ProgramError(err::FileNotFound, ErrorDescription(err::FileNotFound) + QStringLiteral(": ")
                                                      + QFileInfo(path_).fileName());
    }
    void* const found = ::dlsym(handle_, name);
    if (!found)
        throw ProgramError(err::EntryPointNotFound, QStringLiteral("DLL のエントリ ポイント %1 が %2 に見つかりません。")
                                                        .arg(QLatin1String(name), QFileInfo(path_).fileName()));
    std::atomic_ref<void*>(cache).store(found, std::memory_order_release);
    return found;
}

// Never opens the library: until function() has done so the answer is null. A null is not
// remembered, so a later call looks again.
void* DlLibrary::optionalFunction(const char* name, void*& cache)
{
    if (!cache && handle_)
        cache = ::dlsym(handle_, name);
    return cache;
}

} // namespace nembra
