/*
 * Turns a file's version resource into display texts. setFullPathName resolves the name and calls
 * Refresh, which loads the resource block, translates the fixed part through the formatting
 * functions, and then reads the strings. The string lookup depends on the Translation entry, whose
 * language and code page form the key of the string table. A missing block or Translation entry
 * ends the read early, while a missing single string is just skipped.
 */
#include "about/clsFileVersionInfo.h"

#include "platform/FileInformation.h"
#include "platform/VersionBlock.h"
#include "platform/VersionResources.h"

namespace nembra {

namespace {

// The sign goes before the padding, so -5 with four digits gives "-0005". Widening to int first
// lets qAbs handle -32768, whose positive value does not fit 16 bits.
QString Padded(int16_t value, int digits)
{
    const QString text = QStringLiteral("%1").arg(qAbs(int(value)), digits, 10, QChar(u'0'));
    return value < 0 ? u'-' + text : text;
}

// Upper word as a signed number: 0xFFFF0000 gives -1.
int16_t High(uint32_t v)
{
    return int16_t(uint16_t(v >> 16));
}

int16_t Low(uint32_t v)
{
    return int16_t(uint16_t(v & 0xFFFF));
}

} // namespace

QString FormatVersionWords(uint32_t ms, uint32_t ls)
{
    QString text = QString::number(High(ms)) + u'.' + Padded(Low(ms), 2) + u'.';
    if (High(ls) < 1)
        return text + Padded(Low(ls), 4);
    return text + Padded(High(ls), 2) + Padded(Low(ls), 2);
}

// Names are joined in table order, so 0x3 gives "Debug PreRel"; bits outside the table are
// ignored, and the trim removes the last blank.
QString FileFlagNames(uint32_t flags)
{
    static const std::pair<uint32_t, const char*> kNames[] = {
        {0x1, "Debug "}, {0x2, "PreRel "}, {0x4, "Patched "}, {0x8, "Private "}, {0x10, "Info "}, {0x20, "Special "},
    };
    QString text;
    for (const auto& [bit, name] : kNames)
        if (flags & bit)
            text += QLatin1String(name);
    return text.trimmed();
}

QString FileOSName(uint32_t os)
{
    // The whole value must match; a value with just one of the two halves, such as 0x40000, is
    // "Unknown".
    switch (os) {
    case 0x10001: return QStringLiteral("DOS-Win16");
    case 0x10004: return QStringLiteral("DOS-Win32");
    case 0x20002: return QStringLiteral("OS/2-16 PM-16");
    case 0x30003: return QStringLiteral("OS/2-16 PM-32");
    case 0x40004: return QStringLiteral("NT-Win32");
    default: return QStringLiteral("Unknown");
    }
}

QString FileTypeName(uint32_t type)
{
    switch (type) {
    case 1: return QStringLiteral("Application");
    case 2: return QStringLiteral("DLL");
    case 3: return QStringLiteral("Driver");
    case 4: return QStringLiteral("Font");
    case 5: return QStringLiteral("VxD");
    case 7: return QStringLiteral("Lib");
    default: return QStringLiteral("Unknown");
    }
}

// Only drivers (3) and fonts (4) have named subtypes. Anything else, including a number beyond the
// table or font subtype 0, returns `subtypeText` unchanged, so the null entry in kFonts is never
// read.
QString FileSubTypeName(uint32_t type, const QString& subtypeText, uint32_t subtype)
{
    static const char* const kDrivers[] = {"Unknown", "Printer drv", "Keyboard drv", "Language drv",
                                           "Display drv", "Mouse drv", "Network drv", "System drv",
                                           "Installable", "Sound drv", "Comm drv"};
    static const char* const kFonts[] = {nullptr, "Raster Font", "Vector Font", "TrueType Font"};
    if (type == 3 && subtype < std::size(kDrivers))
        return QLatin1String(kDrivers[subtype]);
    if (type == 4 && subtype >= 1 && subtype < std::size(kFonts))
        return QLatin1String(kFonts[subtype]);
    return subtypeText;
}

void clsFileVersionInfo::setFullPathName(const QString& name)
{
    const QString full = files_.GetFullPathNameA(name);
    if (full.isEmpty())
        return;
    FullPathName_ = full;
    Refresh();
}

void clsFileVersionInfo::Refresh()
{
    const uint32_t size = resources_.GetFileVersionInfoSizeA(FullPathName_);
    // The texts are not cleared here, so callers must check Available() before using them.
    if (size == 0) {
        Available_ = false;
        return;
    }
    Available_ = true;
    QByteArray block;
    if (!resources_.GetFileVersionInfoA(FullPathName_, size, block))
        return;

    QByteArray value;
    if (VerQueryValueA(block, QStringLiteral("\\"), value)) {
        const FixedFileInfo f = FixedFileInfo::fromBytes(value);
        VerStructure_ = QString::number(High(f.dwStrucVersion)) + u'.' + QString::number(Low(f.dwStrucVersion));
        VerFile_ = FormatVersionWords(f.dwFileVersionMS, f.dwFileVersionLS);
        VerProduct_ = FormatVersionWords(f.dwProductVersionMS, f.dwProductVersionLS);
        FileFlags_ = FileFlagNames(f.dwFileFlags);
        FileOS_ = FileOSName(f.dwFileOS);
        FileType_ = FileTypeName(f.dwFileType);
        FileSubType_ = FileSubTypeName(f.dwFileType, FileSubType_, f.dwFileSubtype);
    }

    // All four bytes are needed below: two for the language and two for the code page.
    if (!VerQueryValueA(block, QStringLiteral("\\VarFileInfo\\Translation"), value) || value.size() < 4)
        return;
    // Both words are stored low byte first, so the bytes are swapped in pairs: 11 04 B0 04 becomes
    // "041104B0". The uint8_t cast keeps bytes from 0x80 up from turning negative where char is
    // signed.
    const auto byte = [&](int i) { return QStringLiteral("%1").arg(uint8_t(value[i]), 2, 16, QChar(u'0')).toUpper(); };
    const QString key = byte(1) + byte(0) + byte(3) + byte(2);

    // The first four hex digits are the language number, 0x0411 in that example.
    Language_ = resources_.VerLanguageNameA(key.left(4).toUInt(nullptr, 16));

    // Paired with kNames by index: a new entry must go into both lists at the same place.
    QString* const fields[] = {&CompanyName_, &FileDescription_, &FileVersion_, &InternalName_, &LegalCopyright_,
                               &LegalTrademarks_, &OriginalFilename_, &ProductName_, &ProductVersion_};
    static const char* const kNames[] = {"CompanyName", "FileDescription", "FileVersion", "InternalName",
                                         "LegalCopyright", "LegalTrademarks", "OriginalFilename", "ProductName",
                                         "ProductVersion"};
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        QByteArray text;
        if (!VerQueryValueA(block, QStringLiteral("\\StringFileInfo\\") + key + u'\\' + QLatin1String(kNames[i]), text))
            continue;
        // The value ends at its first NUL, which drops any padding after it.
        const qsizetype nul = text.indexOf('\0');
        *fields[i] = QString::fromUtf8(nul < 0 ? text : text.left(nul));
    }
}

} // namespace nembra
