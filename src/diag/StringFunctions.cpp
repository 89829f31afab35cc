#include "diag/StringFunctions.h"

namespace nembra {

namespace {
// Folders are joined with the platform's separator where the program once used a backslash.
constexpr QChar kFolderSeparator = u'/';
}

QString TextBefore(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return {};
    if (separator.isEmpty())
        return text;
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.left(at);
}

QString TextAfter(const QString& text, const QString& separator)
{
    if (text.isEmpty() || separator.isEmpty())
        return {};
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? QString() : text.mid(at + separator.size());
}

QString TextAfterLast(const QString& text, const QString& separator)
{
    if (text.isEmpty() || separator.isEmpty())
        return {};
    const qsizetype at = text.lastIndexOf(separator);
    return at < 0 ? QString() : text.mid(at + separator.size());
}

QString AddBackslash(const QString& path)
{
    const QString trimmed = TrimSpaces(path);
    if (trimmed.isEmpty())
        return {};
    return trimmed.endsWith(kFolderSeparator) ? trimmed : trimmed + kFolderSeparator;
}

QString TrimSpaces(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace nembra
