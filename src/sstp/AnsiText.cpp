#include "sstp/AnsiText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace nembra {

namespace {
// Code page 932 rather than plain JIS: it has the full-width tilde and the other characters
// Windows programs write.
constexpr const char* kCodePage = "windows-31j";
} // namespace

QByteArray ToAnsi(const QString& text)
{
    QStringEncoder encoder(kCodePage);
    return encoder.encode(text);
}

QString FromAnsi(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodePage);
    return decoder.decode(bytes);
}

} // namespace nembra
