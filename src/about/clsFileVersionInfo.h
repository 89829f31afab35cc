/*
 * Keeps the texts of one file's version resource and declares the functions that turn its numeric
 * codes into names. Setting a path triggers the read, and the getters then hand out references to
 * the stored members without reading again. The formatting functions need no object and can be
 * used alone.
 */
#pragma once

#include <QString>

namespace nembra {

class VersionResources;
class FileInformation;

// One file's version resource: the fixed part in words and its string table. Setting FullPathName
// reads it; a file without one leaves Available false.
class clsFileVersionInfo {
public:
    // Both arguments are kept as references and must outlive this object.
    clsFileVersionInfo(VersionResources& resources, const FileInformation& files)
        : resources_(resources), files_(files) {}

    const QString& FullPathName() const { return FullPathName_; }
    void setFullPathName(const QString& name);
    // Reads the current path again, for a file that may have changed since.
    void Refresh();

    // False until a read finds a resource. True means a size was reported; single texts can still
    // be empty.
    bool Available() const { return Available_; }
    const QString& VerStructure() const { return VerStructure_; }
    const QString& VerFile() const { return VerFile_; }
    const QString& VerProduct() const { return VerProduct_; }
    const QString& FileFlags() const { return FileFlags_; }
    const QString& FileOS() const { return FileOS_; }
    const QString& FileType() const { return FileType_; }
    const QString& FileSubType() const { return FileSubType_; }
    const QString& Language() const { return Language_; }
    const QString& CompanyName() const { return CompanyName_; }
    const QString& FileDescription() const { return FileDescription_; }
    const QString& FileVersion() const { return FileVersion_; }
    const QString& InternalName() const { return InternalName_; }
    const QString& LegalCopyright() const { return LegalCopyright_; }
    const QString& LegalTrademarks() const { return LegalTrademarks_; }
    const QString& OriginalFilename() const { return OriginalFilename_; }
    const QString& ProductName() const { return ProductName_; }
    const QString& ProductVersion() const { return ProductVersion_; }

private:
    VersionResources& resources_;
    const FileInformation& files_;
    QString FullPathName_;
    bool Available_ = false;
    // Built from the numbers of the fixed part, except Language_, which comes from the Translation
    // entry.
    QString VerStructure_, VerFile_, VerProduct_, FileFlags_, FileOS_, FileType_, FileSubType_, Language_;
    // Taken from the string table as written there, so FileVersion_ can differ from VerFile_.
    QString CompanyName_, FileDescription_, FileVersion_, InternalName_, LegalCopyright_, LegalTrademarks_,
        OriginalFilename_, ProductName_, ProductVersion_;
};

// "0.03.0313" for 0.3.0.313; "1.02.0304" for 1.2.3.4 (the words read as signed numbers).
QString FormatVersionWords(uint32_t ms, uint32_t ls);
QString FileFlagNames(uint32_t flags);
QString FileOSName(uint32_t os);
QString FileTypeName(uint32_t type);
// `subtypeText` is the fallback for types and subtypes without a name.
QString FileSubTypeName(uint32_t type, const QString& subtypeText, uint32_t subtype);

} // namespace nembra
