#pragma once

#include <QByteArray>

#include <cstdint>

namespace nembra {

// The SEND/1.1 library's five calls. Strings are zero-terminated ANSI (Shift-JIS) bytes. The real
// one loads the library at the first call and throws a ProgramError when the library or a
// function is missing.
class SstpLibrary {
public:
    static constexpr int kStatusLength = 255;

    virtual ~SstpLibrary() = default;
    virtual int16_t InitWinsock() = 0;
    virtual int16_t CheckSSTPServer() = 0;
    virtual int16_t SSTPSendMessage(int32_t* hwnd, const QByteArray& host, const QByteArray& sender,
                                    const QByteArray& script, const QByteArray& extra) = 0;
    // Fills exactly kStatusLength bytes.
    virtual void GetLastStatus(char* status) = 0;
    virtual void CloseWinsock() = 0;
};

} // namespace nembra
