#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class QObject;

namespace nembra {

class AppContext;

// What both transports send in place of an empty script.
inline const QString kEmptyScriptNotice = QStringLiteral("\\s4これ、そのままだと空文字だよ…。\\w9\\w9\\w8");

// Where the mascots publish their windows, and how much of it is read.
inline const QString kSakuraBlock = QStringLiteral("Sakura");
constexpr std::size_t kSakuraReadLimit = 64512;
constexpr uint32_t kDirectSstpData = 9801;

// SEND/1.1 through the library. Booleans are -1 and 0. The transport logs nothing: the log's
// mirroring runs through it.
int16_t InitSSTP(AppContext& ctx);
void CloseSSTP(AppContext& ctx);
// Fills in the defaults and the frame, leaving them in the caller's strings.
int16_t SendSSTP(AppContext& ctx, const QObject* window, QString& script, QString& host, QString& sender,
                 QString& extra);
// SendSSTP in two halves: what needs the GUI thread (the window's handle, the program's name,
// the conversion), and the send itself, which may run on another thread.
struct SstpMessage {
    int32_t hwnd;
    QByteArray host, sender, script, extra;
};
SstpMessage PrepareSSTP(AppContext& ctx, const QObject* window, QString& script, QString& host, QString& sender,
                        QString& extra);
int16_t SendPreparedSSTP(AppContext& ctx, const SstpMessage& message);
// The library's status record as text, trimmed.
QString GetSSTPStatus(AppContext& ctx);

// Direct SSTP to the windows listed in the "Sakura" block.
int32_t FindSakuraWindow(AppContext& ctx, int32_t n);
int16_t SendDirectSSTP(AppContext& ctx, const QObject* window, QString& script, QString& sender, int16_t sendToAll,
                       int16_t useEventScript, int16_t power, int16_t event);

// The request text of one Direct SSTP message, before conversion.
QString DirectSSTPRequest(const QString& sender, const QString& script, uint32_t hwnd);
// The handle of entry n in a copy of the block, as FindSakuraWindow reads it.
int32_t SakuraWindowInBlock(const QByteArray& block, int32_t n);

} // namespace nembra
