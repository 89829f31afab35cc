#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace nembra {

// The bytes of the section called `name` in the ELF file at `path`. Nothing for a file that is not
// ELF, has no such section, or whose headers point outside the file; sections larger than `limit`
// are refused rather than read.
std::optional<QByteArray> ReadElfSection(const QString& path, const char* name, qint64 limit = 1 << 20);

} // namespace nembra
