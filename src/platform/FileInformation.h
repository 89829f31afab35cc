#pragma once

#include <QDateTime>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <optional>

namespace nembra {

namespace fileattr {
inline constexpr uint32_t ReadOnly = 0x1;
inline constexpr uint32_t Hidden = 0x2;
inline constexpr uint32_t System = 0x4;
inline constexpr uint32_t Directory = 0x10;
inline constexpr uint32_t Archive = 0x20;
inline constexpr uint32_t Normal = 0x80;
inline constexpr uint32_t Temporary = 0x100;
inline constexpr uint32_t Compressed = 0x800;
} // namespace fileattr

// What a file search finds for one entry.
struct FindData {
    uint32_t attributes = 0;
    QDateTime creationTime; // local time, to the second
    QDateTime lastAccessTime;
    QDateTime lastWriteTime;
    uint64_t size = 0;
    QString fileName;      // as stored on disk
    QString alternateName; // the 8.3 name; this system has none
};

// What the desktop says about a file.
struct ShellFileInfo {
    QString displayName;
    QString typeName; // empty when the desktop knows no type for it
    QIcon icon;
};

// The file-system and desktop calls the file information classes make.
class FileInformation {
public:
    virtual ~FileInformation() = default;
    // The entry at `path`; a name that is missing in this letter case is matched without regard to it.
    virtual std::optional<FindData> FindFirstFileA(const QString& path) const = 0;
    // The absolute, cleaned form of `name`; empty for an empty name.
    virtual QString GetFullPathNameA(const QString& name) const = 0;
    // The path itself where the file exists (there are no 8.3 names), else empty.
    virtual QString GetShortPathNameA(const QString& path) const = 0;
    // Bytes the file takes on disk.
    virtual std::optional<uint64_t> GetCompressedFileSizeA(const QString& path) const = 0;
    // False, changing nothing, when a bit the file system cannot hold would change.
    virtual bool SetFileAttributesA(const QString& path, uint32_t attributes) = 0;
    // Slot 0 creation, 1 last access, 2 last write; false where the system cannot set it.
    virtual bool SetFileTime(const QString& path, int slot, const QDateTime& localTime) = 0;
    virtual ShellFileInfo SHGetFileInfoA(const QString& path) const = 0;
    // The folder of the system's libraries.
    virtual QString GetSystemDirectoryA() const = 0;
};

} // namespace nembra
