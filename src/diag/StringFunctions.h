#pragma once

#include <QString>
#include <QStringView>

namespace nembra {

QString TextBefore(const QString& text, const QString& separator);
QString TextAfter(const QString& text, const QString& separator);
QString TextAfterLast(const QString& text, const QString& separator);
// Trimmed folder path with exactly one trailing folder separator; blank stays empty.
QString AddBackslash(const QString& path);

// Trims spaces only (not tabs or line breaks), as the log and the store expect.
QString TrimSpaces(const QString& text);

// The same on views into a text, for splitting many lines without copying them.
QStringView TextBefore(QStringView text, QStringView separator);
QStringView TextAfter(QStringView text, QStringView separator);
QStringView TextAfterLast(QStringView text, QStringView separator);
QStringView TrimSpaces(QStringView text);

} // namespace nembra
