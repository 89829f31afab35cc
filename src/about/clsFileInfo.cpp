/*
 * Reads what the system reports about one file into members and formats sizes and dates as text.
 * setFullPathName resolves the name and calls Refresh, which finds the file, corrects the case of
 * its folder and then asks for the short path, size on disk, type and icon. The later queries use
 * the path rebuilt along the way, so the order inside Refresh matters. setAttributes and writeTime
 * change the file first and then call Refresh, so the members follow the system's answer.
 */
#include "about/clsFileInfo.h"

namespace nembra {

namespace {

// Text before the first NUL; with none, the whole text without its surrounding blanks.
QString StripNull(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text.trimmed() : text.left(nul);
}

// Number formats of the Japanese interface: "," groups thousands, "." before the decimals.
QString Number(double value, int decimals)
{
    QLocale japanese(QLocale::Japanese, QLocale::Japan);
    japanese.setNumberOptions(QLocale::OmitGroupSeparator);
    return japanese.toString(value, 'f', decimals);
}

QString Grouped(uint64_t value)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(qulonglong(value));
}

} // namespace

void clsFileInfo::setFullPathName(const QString& name)
{
    const QString full = files_.GetFullPathNameA(name);
    // A name that cannot be resolved leaves the object on the file it had before.
    if (full.isEmpty())
        return;
    FullPathName_ = full;
    Refresh();
}

void clsFileInfo::Refresh()
{
    const std::optional<FindData> found = files_.FindFirstFileA(FullPathName_);
    // Only FileExists_ changes here; the other members keep their last values, so they describe
    // the current path only while FileExists_ is true.
    if (!found) {
        FileExists_ = false;
        return;
    }
    FileExists_ = true;
    PathExists_ = true;
    // The size is kept as two 32-bit halves that FullFileSize() joins again: 5,368,709,120 bytes
    // become high 1 and low 1,073,741,824.
    FileSize_ = uint32_t(found->size & 0xFFFFFFFFu);
    FileSizeHigh_ = uint32_t(found->size >> 32);
    Attributes_ = found->attributes;

    CreationTime_ = found->creationTime;
    LastAccessTime_ = found->lastAccessTime;
    ModifyTime_ = found->lastWriteTime;

    FileName_ = StripNull(found->fileName);

    FilePath_ = ResolvePathCase(FullPathName_.left(FullPathName_.lastIndexOf(u'/') + 1));
    // ResolvePathCase returns "/home/a" for "/home/a/", so the separator is put back; the root
    // comes back as "/" and must not get a second one.
    if (!FilePath_.endsWith(u'/'))
        FilePath_ += u'/';
    FullPathName_ = FilePath_ + FileName_;

    const qsizetype dot = FileName_.lastIndexOf(u'.');
    FileExtension_ = dot < 0 ? QString() : FileName_.mid(dot + 1);

    ShortName_ = StripNull(found->alternateName);
    if (ShortName_.isEmpty())
        ShortName_ = FileName_.toUpper();

    const QString shortPath = files_.GetShortPathNameA(FullPathName_);
    if (!shortPath.isEmpty()) {
        ShortPathName_ = shortPath;
        // Cuts the short name off the end by its length. The lower bound of 0 matters because
        // left() with a negative count returns the whole string.
        ShortPath_ = shortPath.left(std::max<qsizetype>(0, shortPath.size() - ShortName_.size()));
    }

    if (const std::optional<uint64_t> disk = files_.GetCompressedFileSizeA(FullPathName_)) {
        CompressedFileSize_ = uint32_t(*disk & 0xFFFFFFFFu);
        CompressedFileSizeHigh_ = uint32_t(*disk >> 32);
    }

    hIcon_ = QIcon();
    const ShellFileInfo shell = files_.SHGetFileInfoA(FullPathName_);
    DisplayName_ = StripNull(shell.displayName);
    TypeName_ = StripNull(shell.typeName);
    hIcon_ = shell.icon;
    // With no type name, "txt" gives "TXT File"; without an extension the trim leaves just "File".
    if (TypeName_.trimmed().isEmpty())
        TypeName_ = (FileExtension_.toUpper() + QStringLiteral(" File")).trimmed();
}

// Works from the right by recursion: "/home/docs/" loses its last separator, "/home" is resolved
// first, then the stored name of "docs" is appended. The result has no final separator, except for
// the root itself.
QString clsFileInfo::ResolvePathCase(const QString& path) const
{
    QString p = path;
    if (p.endsWith(u'/')) {
        if (p == QLatin1String("/"))
            return p; // the root stands where a drive's root would
        p.chop(1);
    }
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash < 0)
        return p; // the part before the root: empty
    const QString left = p.left(slash);
    const QString folder = ResolvePathCase(left);
    // An empty result is normal only for a part directly below the root, where `left` is empty
    // too; otherwise a parent was missing and the failure is passed up.
    if (folder.isEmpty() && !left.isEmpty())
        return {};
    const std::optional<FindData> found = files_.FindFirstFileA(p);
    if (!found || !(found->attributes & fileattr::Directory))
        return {};
    return folder + u'/' + found->fileName;
}

void clsFileInfo::setAttributes(uint32_t value)
{
    // An unchanged value costs no write and no new read.
    if (value == Attributes_ || !FileExists_)
        return;
    if (files_.SetFileAttributesA(FullPathName_, value))
        Refresh();
}

// `slot` picks the time: 0 creation, 1 last access, 2 modification, as the setters in the header
// pass it.
void clsFileInfo::writeTime(const QDateTime& t, int slot)
{
    if (!FileExists_)
        return;
    if (files_.SetFileTime(FullPathName_, slot, t))
        Refresh();
}

QString FormatFileSize(uint64_t size)
{
    // Whole kilobytes choose the unit and decimals before rounding, so 10,239 bytes (k = 9) show
    // as "10.00KB", while 10,240 (k = 10) show as "10.0KB".
    const uint64_t k = size / 1024;
    if (size < 1024)
        return Grouped(size) + QStringLiteral(" bytes");
    QString text;
    if (k < 10)
        text = Number(double(size) / 1024, 2) + QStringLiteral("KB");
    else if (k < 100)
        text = Number(double(size) / 1024, 1) + QStringLiteral("KB");
    else if (k < 1000)
        text = Number(double(size) / 1024, 0) + QStringLiteral("KB");
    else if (k < 10000)
        text = Number(double(size) / 1048576, 2) + QStringLiteral("MB");
    else if (k < 100000)
        text = Number(double(size) / 1048576, 1) + QStringLiteral("MB");
    else if (k < 1000000)
        text = Number(double(size) / 1048576, 0) + QStringLiteral("MB");
    else
        text = Number(double(size) / 1073741824, 2) + QStringLiteral("GB");
    return text + QStringLiteral(" (") + Grouped(size) + QStringLiteral(" bytes)");
}

QString FormatFileDate(const QDateTime& date, const QLocale& locale)
{
    // The system's long time names no time zone: a file's times are local.
    if (!date.isValid())
        return {};
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(u't');
    return locale.toString(date.date(), QLocale::LongFormat) + u' ' + locale.toString(date.time(), time.trimmed());
}

} // namespace nembra
