/*
 * Cuts text at a separator, trims spaces and closes folder paths with a separator. The QString
 * overloads hand over to the QStringView ones, so the rules for empty input and a missing
 * separator live in the view versions. A returned view points into the caller's text, which has to
 * outlive it.
 */
#include "diag/StringFunctions.h"

namespace nembra {

namespace {
// Folders are joined with the platform's separator where the program once used a backslash.
constexpr QChar kFolderSeparator = u'/';
}

QString TextBefore(const QString& text, const QString& separator)
{
    return TextBefore(QStringView(text), QStringView(separator)).toString();
}

QString TextAfter(const QString& text, const QString& separator)
{
    return TextAfter(QStringView(text), QStringView(separator)).toString();
}

QString TextAfterLast(const QString& text, const QString& separator)
{
    return TextAfterLast(QStringView(text), QStringView(separator)).toString();
}

QStringView TextBefore(QStringView text, QStringView separator)
{
    if (text.isEmpty())
        return {};
    if (separator.isEmpty())
        return text;
    const qsizetype at = text.indexOf(separator);
    // With no separator the whole text counts as "before", while the two "after" functions give
    // nothing: for "=", "a=b" gives "a" and "ab" gives "ab".
    return at < 0 ? text : text.left(at);
}

QStringView TextAfter(QStringView text, QStringView separator)
{
    if (text.isEmpty() || separator.isEmpty())
        return {};
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? QStringView() : text.mid(at + separator.size());
}

QStringView TextAfterLast(QStringView text, QStringView separator)
{
    if (text.isEmpty() || separator.isEmpty())
        return {};
    const qsizetype at = text.lastIndexOf(separator);
    // "a/b/c" with "/" is cut at index 3 and gives "c".
    return at < 0 ? QStringView() : text.mid(at + separator.size());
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
    const QStringView trimmed = TrimSpaces(QStringView(text));
    // Equal sizes mean nothing was trimmed, so the original is returned without building a new
    // string.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

QStringView TrimSpaces(QStringView text)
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
