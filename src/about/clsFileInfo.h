#pragma once

#include "platform/FileInformation.h"

#include <QDateTime>
#include <QIcon>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace nembra {

// What the file system and the desktop know about one file. Setting FullPathName reads everything;
// the getters return what the last read found.
class clsFileInfo {
public:
    explicit clsFileInfo(FileInformation& files) : files_(files) {}

    const QString& FullPathName() const { return FullPathName_; }
    void setFullPathName(const QString& name);
    void Refresh();

    const QString& FileName() const { return FileName_; }
    const QString& FilePath() const { return FilePath_; } // ends with the separator
    const QString& FileExtension() const { return FileExtension_; }
    const QString& DisplayName() const { return DisplayName_; }
    const QString& TypeName() const { return TypeName_; }
    const QIcon& hIcon() const { return hIcon_; }
    const QString& ShortPathName() const { return ShortPathName_; }
    const QString& ShortName() const { return ShortName_; }
    const QString& ShortPath() const { return ShortPath_; }
    bool FileExists() const { return FileExists_; }
    bool PathExists() const { return PathExists_; }
    uint32_t FileSize() const { return FileSize_; }
    uint32_t FileSizeHigh() const { return FileSizeHigh_; }
    uint64_t FullFileSize() const { return (uint64_t(FileSizeHigh_) << 32) | FileSize_; }
    uint32_t CompressedFileSize() const { return CompressedFileSize_; }
    uint32_t CompressedFileSizeHigh() const { return CompressedFileSizeHigh_; }

    uint32_t Attributes() const { return Attributes_; }
    void setAttributes(uint32_t value);
    bool attrReadOnly() const { return Attributes_ & fileattr::ReadOnly; }
    bool attrHidden() const { return Attributes_ & fileattr::Hidden; }
    bool attrSystem() const { return Attributes_ & fileattr::System; }
    bool attrArchive() const { return Attributes_ & fileattr::Archive; }
    bool attrTemporary() const { return Attributes_ & fileattr::Temporary; }
    bool attrCompressed() const { return Attributes_ & fileattr::Compressed; }
    void setAttrReadOnly(bool on) { setBit(fileattr::ReadOnly, on); }
    void setAttrHidden(bool on) { setBit(fileattr::Hidden, on); }
    void setAttrSystem(bool on) { setBit(fileattr::System, on); }
    void setAttrArchive(bool on) { setBit(fileattr::Archive, on); }
    // The system keeps these itself: writing them does nothing.
    void setAttrTemporary(bool) {}
    void setAttrCompressed(bool) {}

    const QDateTime& CreationTime() const { return CreationTime_; }
    const QDateTime& LastAccessTime() const { return LastAccessTime_; }
    const QDateTime& ModifyTime() const { return ModifyTime_; }
    void setCreationTime(const QDateTime& t) { writeTime(t, 0); }
    void setLastAccessTime(const QDateTime& t) { writeTime(t, 1); }
    void setModifyTime(const QDateTime& t) { writeTime(t, 2); }

    // The folder part of `path` as stored on disk; empty when a part of it is missing.
    QString ResolvePathCase(const QString& path) const;

private:
    void setBit(uint32_t bit, bool on) { setAttributes(on ? Attributes_ | bit : Attributes_ & ~bit); }
    void writeTime(const QDateTime& t, int slot);

    FileInformation& files_;
    QString FullPathName_, FileName_, FilePath_, FileExtension_, DisplayName_, TypeName_;
    QIcon hIcon_;
    QString ShortPathName_, ShortName_, ShortPath_;
    bool FileExists_ = false;
    bool PathExists_ = false;
    uint32_t FileSize_ = 0, FileSizeHigh_ = 0, CompressedFileSize_ = 0, CompressedFileSizeHigh_ = 0;
    uint32_t Attributes_ = 0;
    QDateTime CreationTime_, LastAccessTime_, ModifyTime_;
};

// "1,023 bytes", "1.00KB (1,024 bytes)", "0.98MB (1,024,000 bytes)": the unit changes at 1000 of the
// smaller one.
QString FormatFileSize(uint64_t size);
// The long date, a blank and the long time of `locale`.
QString FormatFileDate(const QDateTime& date, const QLocale& locale = QLocale::system());

} // namespace nembra
