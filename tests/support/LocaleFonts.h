#pragma once

#include <QByteArray>
#include <QChar>
#include <QFile>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace nembra::test {

// Empty when the locale the run asked for (LC_ALL) is in effect, else why not: without its data
// the C library stays in C and Qt moves the character type to C.UTF-8, so a font test would pass
// under a locale it never saw.
inline std::string RequestedLocaleMissing()
{
    const char* wanted = std::getenv("LC_ALL");
    if (!wanted || !*wanted)
        return {};
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (ctype && std::strcmp(ctype, wanted) == 0)
        return {};
    return std::string("the locale ") + wanted + " is not available here (character type " + (ctype ? ctype : "?") + ")";
}

// The font files this process has mapped that hold Japanese glyphs.
inline QStringList MappedCjkFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no /proc/self/maps)")};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString file = QString::fromLocal8Bit(line.mid(slash));
        if (!(file.endsWith(QLatin1String(".ttf")) || file.endsWith(QLatin1String(".otf")) || file.endsWith(QLatin1String(".ttc")))
            || files.contains(file))
            continue;
        if (QRawFont(file, 12).supportsCharacter(QChar(0x5468))) // 周
            files << file;
    }
    return files;
}

} // namespace nembra::test
