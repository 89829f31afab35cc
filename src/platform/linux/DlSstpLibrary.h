/*
 * Implements the SstpLibrary interface with one lazily opened DlLibrary and a cached pointer for
 * each function. The object cannot be copied, since it owns the open library.
 */
#pragma once

#include "platform/SstpLibrary.h"

#include "platform/linux/DlLibrary.h"

#include <QString>

namespace nembra {

// The SEND/1.1 library, loaded from the program's folder at the first call.
class DlSstpLibrary : public SstpLibrary {
public:
    explicit DlSstpLibrary(QString path);
    DlSstpLibrary(const DlSstpLibrary&) = delete;
    DlSstpLibrary& operator=(const DlSstpLibrary&) = delete;

    int16_t InitWinsock() override;
    int16_t CheckSSTPServer() override;
    int16_t SSTPSendMessage(int32_t* hwnd, const QByteArray& host, const QByteArray& sender, const QByteArray& script,
                            const QByteArray& extra) override;
    void GetLastStatus(char* status) override;
    void CloseWinsock() override;

private:
    DlLibrary library_;
    // Filled by DlLibrary under its lock and read atomically, so calls may come from more than one
    // thread.
    void* init_ = nullptr;
    void* check_ = nullptr;
    void* send_ = nullptr;
    void* status_ = nullptr;
    void* close_ = nullptr;
};

} // namespace nembra
