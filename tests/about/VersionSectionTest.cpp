/*
 * Checks the version block that the built binaries carry as an ELF section, from two sides. First
 * readelf and objcopy find and extract it, and its bytes are compared at fixed offsets with the
 * project's version macros. Then ElfVersionResources reads the same files through
 * clsFileVersionInfo and must reach the same values. Last, damaged copies of one library are
 * written to a temporary folder, and each must count as having no version. The binaries come from
 * one macro, a list joined by '|' whose second entry has to be a library.
 */
#include "about/clsFileVersionInfo.h"
#include "platform/VersionBlock.h"
#include "platform/linux/ElfSection.h"
#include "platform/linux/ElfVersionResources.h"
#include "platform/linux/LinuxFileInformation.h"

#include "TestPlatform.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nembra {
namespace {

// Reads four bytes with the lowest first, whatever the byte order of the machine: BD 04 EF FE
// gives 0xFEEF04BD. The cast to uint8_t keeps bytes above 0x7F from being sign-extended. The
// caller makes sure that at + 3 lies inside the array.
uint32_t Dword(const QByteArray& b, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

// Waits up to a minute, then returns standard output followed by standard error, so that a failing
// check can print both. A tool that crashed gives -1, which no normal exit produces.
QString RunTool(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

// Every built binary carries the section, and binutils alone can take the block out of it.
TEST(VersionSection, EachBinaryCarriesTheBlockOfTheProjectVersion)
{
    const QStringList binaries = QStringLiteral(NEMBRA_VERSION_BINARIES).split(u'|', Qt::SkipEmptyParts);
    // The list has to hold the program and at least one library, as both file types are checked
    // below.
    ASSERT_GE(binaries.size(), 2);
    QTemporaryDir work;
    for (const QString& binary : binaries) {
        SCOPED_TRACE(binary.toStdString());
        int code = 0;
        // -W keeps each section on one line, whatever the width.
        const QString sections = RunTool(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), binary}, &code);
        ASSERT_EQ(code, 0) << sections.toStdString();
        EXPECT_TRUE(sections.contains(QLatin1String(kVersionSectionName)));

        const QString dumped = work.filePath(QFileInfo(binary).fileName() + QStringLiteral(".block"));
        // objcopy rewrites its input when no output file is named, so a scratch file takes the
        // copy and the built binary stays as it is.
        const QString output = RunTool(QStringLiteral("objcopy"),
                                   {QStringLiteral("--dump-section"), QLatin1String(kVersionSectionName) + u'=' + dumped,
                                    binary, work.filePath(QStringLiteral("scratch"))},
                                   &code);
        ASSERT_EQ(code, 0) << output.toStdString();
        QFile file(dumped);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray block = file.readAll();

        // Read by hand, not by the program's parser: the length, the key and the fixed part at its
        // place after the 15-character key and the alignment.
        ASSERT_GE(block.size(), 92);
        // The first 16-bit word is the length of the whole block. Three such words take 6 bytes,
        // the key with its terminator 32, and 2 bytes of padding bring the fixed part to offset
        // 40; its 52 bytes end at 92, the least size accepted above.
        EXPECT_EQ(uint8_t(block[0]) | (uint8_t(block[1]) << 8), block.size());
        EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(block.constData() + 6), 15),
                  QStringLiteral("VS_VERSION_INFO"));
        EXPECT_EQ(Dword(block, 40), 0xFEEF04BDu);
        // Major and minor share one word: major 2 and minor 0 give 0x00020000. The patch number
        // has the low word to itself.
        const uint32_t ms = (uint32_t(NEMBRA_VERSION_MAJOR) << 16) | uint32_t(NEMBRA_VERSION_MINOR);
        const uint32_t ls = uint32_t(NEMBRA_VERSION_PATCH);
        EXPECT_EQ(Dword(block, 48), ms) << "file version, high part";
        EXPECT_EQ(Dword(block, 52), ls) << "file version, low part";
        EXPECT_EQ(Dword(block, 56), ms) << "product version, high part";
        EXPECT_EQ(Dword(block, 60), ls) << "product version, low part";

        QByteArray value;
        // 0411 is the Japanese language and 04B0 is code page 1200, Unicode. Strings are filed
        // under this pair, so a block with another language would not be found.
        ASSERT_TRUE(VerQueryValueA(block, QStringLiteral("\\StringFileInfo\\041104B0\\OriginalFilename"), value));
        EXPECT_EQ(QString::fromUtf8(value), QFileInfo(binary).fileName());
        ASSERT_TRUE(VerQueryValueA(block, QStringLiteral("\\StringFileInfo\\041104B0\\ProductName"), value));
        // Compared as bytes, so a terminator left at the end of the value would fail here.
        EXPECT_EQ(value, QByteArray(NEMBRA_PRODUCT_NAME));
        const bool program = !QFileInfo(binary).fileName().endsWith(QLatin1String(".so"));
        // Offset 76 is 36 bytes into the fixed part: 1 stands for an application, 2 for a library.
        EXPECT_EQ(Dword(block, 76), program ? 1u : 2u) << "file type";
    }
}

QStringList Binaries()
{
    return QStringLiteral(NEMBRA_VERSION_BINARIES).split(u'|', Qt::SkipEmptyParts);
}

// Pads the minor number to two digits and the patch to four, so 2, 0 and 1 become 2.00.0001.
QString ExpectedVersionText()
{
    return QStringLiteral("%1.%2.%3")
        .arg(NEMBRA_VERSION_MAJOR)
        .arg(NEMBRA_VERSION_MINOR, 2, 10, QChar(u'0'))
        .arg(NEMBRA_VERSION_PATCH, 4, 10, QChar(u'0'));
}

// The program's own reading of the same files.
TEST(ElfVersionResources, ReadsEachBuiltBinary)
{
    ElfVersionResources resources;
    LinuxFileInformation files;
    for (const QString& binary : Binaries()) {
        SCOPED_TRACE(binary.toStdString());
        // A fresh object for each binary, so no value can be left over from the one before. The
        // path has to be set before anything is read.
        clsFileVersionInfo v(resources, files);
        v.setFullPathName(binary);
        ASSERT_TRUE(v.Available());
        EXPECT_EQ(v.VerFile(), ExpectedVersionText());
        EXPECT_EQ(v.ProductVersion(), ExpectedVersionText());
        EXPECT_EQ(v.FileType(), binary.endsWith(QLatin1String(".so")) ? QStringLiteral("DLL") : QStringLiteral("Application"));
        EXPECT_EQ(v.Language(), QStringLiteral("日本語"));
        EXPECT_EQ(v.CompanyName(), QStringLiteral("Sorvel Components"));
        EXPECT_FALSE(v.FileDescription().isEmpty());
        EXPECT_FALSE(v.LegalCopyright().isEmpty());
    }
}

// Each name is written in its own language. An identifier that is unknown, or zero, gives an empty
// name and not an error.
TEST(ElfVersionResources, LanguageNamesFromTheLocaleIdentifier)
{
    const ElfVersionResources resources;
    const std::pair<uint32_t, const char*> cases[] = {
        {0x0411, "日本語"}, {0x0407, "Deutsch"}, {0x0409, "American English"}, {0x9999, ""}, {0, ""},
    };
    for (const auto& [language, name] : cases)
        EXPECT_EQ(resources.VerLanguageNameA(language), QString::fromUtf8(name)) << language;
}

TEST(LinuxFileInformation, TheSystemFolderHoldsTheCLibrary)
{
    const QString folder = LinuxFileInformation().GetSystemDirectoryA();
    EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/libc.so.6"))) << folder.toStdString();
}

// Makes damaged files from the bytes of one built library. They are all written to the temporary
// folder, so the library itself is only read.
class BrokenFiles : public ::testing::Test {
protected:
    QString library() const { return Binaries().value(1); }
    // Gives an empty array if the library cannot be read; the size check at the start of the test
    // catches that.
    QByteArray libraryBytes() const
    {
        QFile f(library());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The file is closed when the function returns, so the path it gives back can be read at once.
    QString put(const QString& name, const QByteArray& bytes)
    {
        QFile f(work.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Appends the library and the output path after the options, in the order objcopy expects.
    QString objcopy(const QString& name, const QStringList& options)
    {
        const QString out = work.filePath(name);
        int code = 0;
        const QString output = RunTool(QStringLiteral("objcopy"), options + QStringList{library(), out}, &code);
        EXPECT_EQ(code, 0) << output.toStdString();
        return out;
    }
    QTemporaryDir work;
};

// A file that is no ELF, a cut one, one with lying headers, one without the section and one whose
// section holds a spoilt block: each has no version, and none is read outside its bytes.
TEST_F(BrokenFiles, ReadAsNoVersion)
{
    const QByteArray elf = libraryBytes();
    // Makes sure that the header offsets patched below exist and that half the file is still more
    // than a header.
    ASSERT_GT(elf.size(), 4096);
    // The library must carry the section, since its block is the raw material for two of the
    // cases.
    const QByteArray block = *ReadElfSection(library(), kVersionSectionName);
    // Overwrites bytes in a copy without changing its length, so everything but the patched field
    // stays valid.
    const auto patched = [&](qsizetype at, const QByteArray& bytes) {
        QByteArray b = elf;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    const QString wrongSignature = put(QStringLiteral("wrong-signature.bin"), [&] {
        // Offset 40 holds the lowest byte of the signature, 0xBD; setting it to 0 spoils nothing
        // else.
        QByteArray b = block;
        b[40] = 0;
        return b;
    }());
    // The length word at the front still names the full size, so the block claims twice the bytes
    // it has.
    const QString cut = put(QStringLiteral("cut.bin"), block.left(block.size() / 2));

    // The patched offsets are fields of the 64-bit ELF header: 0x28 is the file offset of the
    // section headers, 0x3E the index of the section name table, and byte 5 the byte order, where
    // 2 means big-endian. The far offset is 0x7FFFFFFFFFFFFFF0, so close to the largest signed
    // 64-bit number that adding a table size to it would overflow.
    const std::pair<const char*, QString> cases[] = {
        {"missing file", work.filePath(QStringLiteral("nothing.so"))},
        {"empty file", put(QStringLiteral("empty.so"), {})},
        {"text file", put(QStringLiteral("text.so"), "INPUT(libc.so.6)\n")},
        {"ELF header alone", put(QStringLiteral("header.so"), elf.left(64))},
        {"cut before its section headers", put(QStringLiteral("half.so"), elf.left(elf.size() / 2))},
        {"section headers far past the end", put(QStringLiteral("far.so"), patched(0x28, QByteArray("\xF0\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8)))},
        {"section name table out of range", put(QStringLiteral("names.so"), patched(0x3E, QByteArray("\xFE\xFF", 2)))},
        {"other byte order", put(QStringLiteral("order.so"), patched(5, QByteArray("\x02", 1)))},
        {"without the section", objcopy(QStringLiteral("stripped.so"), {QStringLiteral("--remove-section"), QLatin1String(kVersionSectionName)})},
        {"truncated block", objcopy(QStringLiteral("truncated.so"), {QStringLiteral("--update-section"), QLatin1String(kVersionSectionName) + u'=' + cut})},
        {"block with a wrong signature", objcopy(QStringLiteral("signature.so"), {QStringLiteral("--update-section"), QLatin1String(kVersionSectionName) + u'=' + wrongSignature})},
    };
    ElfVersionResources resources;
    LinuxFileInformation files;
    for (const auto& [what, path] : cases) {
        // The reader reports 0 for no version; the class on top of it must then be unavailable and
        // give empty text.
        EXPECT_EQ(resources.GetFileVersionInfoSizeA(path), 0u) << what;
        clsFileVersionInfo v(resources, files);
        v.setFullPathName(path);
        EXPECT_FALSE(v.Available()) << what;
        EXPECT_TRUE(v.ProductVersion().isEmpty()) << what;
    }
}

} // namespace
} // namespace nembra
