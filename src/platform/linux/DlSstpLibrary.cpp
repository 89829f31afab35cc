#include "platform/linux/DlSstpLibrary.h"

#include "diag/ProgramError.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace nembra {

DlSstpLibrary::DlSstpLibrary(QString path) : path_(std::move(path)) {}

DlSstpLibrary::~DlSstpLibrary()
{
    if (handle_)
        ::dlclose(handle_);
}

void* DlSstpLibrary::function(const char* name, void*& cache)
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

int16_t DlSstpLibrary::InitWinsock()
{
    using Fn = int16_t (*)();
    return reinterpret_cast<Fn>(function("InitWinsock", init_))();
}

int16_t DlSstpLibrary::CheckSSTPServer()
{
    using Fn = int16_t (*)();
    return reinterpret_cast<Fn>(function("CheckSSTPServer", check_))();
}

int16_t DlSstpLibrary::SSTPSendMessage(int32_t* hwnd, const QByteArray& host, const QByteArray& sender,
                                       const QByteArray& script, const QByteArray& extra)
{
    using Fn = int16_t (*)(int32_t*, const char*, const char*, const char*, const char*);
    return reinterpret_cast<Fn>(function("SSTPSendMessage", send_))(hwnd, host.constData(), sender.constData(),
                                                                      script.constData(), extra.constData());
}

void DlSstpLibrary::GetLastStatus(char* status)
{
    using Fn = void (*)(char*);
    reinterpret_cast<Fn>(function("GetLastStatus", status_))(status);
}

void DlSstpLibrary::CloseWinsock()
{
    using Fn = void (*)();
    reinterpret_cast<Fn>(function("CloseWinsock", close_))();
}

} // namespace nembra
