#pragma once

#include <QByteArray>
#include <QString>

#include "platform/ProgramFile.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace nembra {

// The ELF section that carries a binary's version block, and the block's own constants.
inline constexpr char kVersionSectionName[] = ".nembra.version";
inline constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BDu;
inline constexpr int kFixedFileInfoSize = 52;

// VS_FIXEDFILEINFO, thirteen little-endian 32-bit words.
struct FixedFileInfo {
    uint32_t dwSignature = kFixedFileInfoSignature;
    uint32_t dwStrucVersion = 0x00010000u;
    uint32_t dwFileVersionMS = 0;
    uint32_t dwFileVersionLS = 0;
    uint32_t dwProductVersionMS = 0;
    uint32_t dwProductVersionLS = 0;
    uint32_t dwFileFlagsMask = 0x3Fu;
    uint32_t dwFileFlags = 0;
    uint32_t dwFileOS = 0;
    uint32_t dwFileType = 0;
    uint32_t dwFileSubtype = 0;
    uint32_t dwFileDateMS = 0;
    uint32_t dwFileDateLS = 0;

    static FixedFileInfo fromBytes(const QByteArray& bytes); // zeros where the bytes run out
};

// What a VS_VERSIONINFO block says: the fixed part, one translation and its string table.
struct VersionBlockContent {
    FixedFileInfo fixed;
    uint16_t language = 0x0411;
    uint16_t codePage = 0x04B0;
    std::vector<std::pair<QString, QString>> strings; // name, value; in this order
};

// The standard VS_VERSIONINFO layout: nested nodes of length, value length, type, a UTF-16LE key
// and a value, each aligned to four bytes.
QByteArray WriteVersionBlock(const VersionBlockContent& content);

// The value at `subBlock` ("\", "\VarFileInfo\Translation", "\StringFileInfo\041104B0\ProductName"),
// keys matched without regard to case. Text values come back as UTF-8 without their NUL, others as
// their bytes. False for a path the block does not have, and for a block that is cut short or whose
// lengths point outside it.
bool VerQueryValueA(const QByteArray& block, const QString& subBlock, QByteArray& value);

// True when the bytes start with a sound VS_VERSION_INFO node whose fixed part carries the signature;
// its length in bytes (which may be less than the bytes given) goes to `length`.
bool IsVersionBlock(const QByteArray& bytes, uint32_t* length = nullptr);

// The program's version as its block gives it (major and minor from the high part of the file
// version, the revision from the low word of its low part), or nothing for an unsound block.
std::optional<ProgramVersion> ProgramVersionFromBlock(const QByteArray& block);

} // namespace nembra
