#pragma once

#include "platform/FileInformation.h"

namespace nembra {

// Files through statx and the file modes, the type name from the MIME database, the icon from the
// icon theme.
class LinuxFileInformation : public FileInformation {
public:
    std::optional<FindData> FindFirstFileA(const QString& path) const override;
    QString GetFullPathNameA(const QString& name) const override;
    QString GetShortPathNameA(const QString& path) const override;
    std::optional<uint64_t> GetCompressedFileSizeA(const QString& path) const override;
    bool SetFileAttributesA(const QString& path, uint32_t attributes) override;
    bool SetFileTime(const QString& path, int slot, const QDateTime& localTime) override;
    ShellFileInfo SHGetFileInfoA(const QString& path) const override;
    QString GetSystemDirectoryA() const override;
};

} // namespace nembra
