#pragma once

#include <QString>

namespace nembra {

QString TextBefore(const QString& text, const QString& separator);
QString TextAfter(const QString& text, const QString& separator);
QString TextAfterLast(const QString& text, const QString& separator);
// Trimmed folder path with exactly one trailing folder separator; blank stays empty.
QString AddBackslash(const QString& path);

// Trims spaces only (not tabs or line breaks), as the log and the store expect.
QString TrimSpaces(const QString& text);

} // namespace nembra
