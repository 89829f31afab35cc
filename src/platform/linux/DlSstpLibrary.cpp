/*
 * Passes the SSTP calls on to the library's functions of the same names, looked up at their first
 * use. Each one is required, so any of them can throw ProgramError in place of returning a result.
 */
#include "platform/linux/DlSstpLibrary.h"

namespace nembra {

DlSstpLibrary::DlSstpLibrary(QString path) : library_(std::move(path)) {}

int16_t DlSstpLibrary::InitWinsock()
{
    using Fn = int16_t (*)();
    return reinterpret_cast<Fn>(library_.function("InitWinsock", init_))();
}

int16_t DlSstpLibrary::CheckSSTPServer()
{
    using Fn = int16_t (*)();
    return reinterpret_cast<Fn>(library_.function("CheckSSTPServer", check_))();
}

int16_t DlSstpLibrary::SSTPSendMessage(int32_t* hwnd, const QByteArray& host, const QByteArray& sender,
                                       const QByteArray& script, const QByteArray& extra)
{
    using Fn = int16_t (*)(int32_t*, const char*, const char*, const char*, const char*);
    // The library gets plain C strings without lengths: a zero byte inside an argument ends it
    // there, and the pointers are guaranteed only during the call.
    return reinterpret_cast<Fn>(library_.function("SSTPSendMessage", send_))(hwnd, host.constData(), sender.constData(),
                                                                      script.constData(), extra.constData());
}

void DlSstpLibrary::GetLastStatus(char* status)
{
    using Fn = void (*)(char*);
    // No size is passed, so the caller's buffer must have room for whatever the library writes.
    reinterpret_cast<Fn>(library_.function("GetLastStatus", status_))(status);
}

void DlSstpLibrary::CloseWinsock()
{
    using Fn = void (*)();
    reinterpret_cast<Fn>(library_.function("CloseWinsock", close_))();
}

} // namespace nembra
