/*
 * Checks how version blocks are read and shown, from single words and flags up to whole blocks,
 * sound and damaged. FullContent describes a block, WriteVersionBlock turns it into bytes, and the
 * fixture's read hands those bytes to clsFileVersionInfo through a fake resource store, so no test
 * needs a real library file. The damage tests start from a sound block and spoil a copy with
 * PutWord and KeyAt. The last test reads the program's own version from a block without the class.
 */
#include "about/clsFileVersionInfo.h"
#include "platform/VersionBlock.h"

#include "TestPlatform.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::FakeVersionResources;

// The strings repeat what the fixed numbers say: 0x00010002 and 0x00030004 hold 1, 2, 3 and 4 and
// read as 1.02.0304; 0x139 is 313, hence 0.03.0313. Other tests rely on the order of the strings,
// with CompanyName first and FileDescription second. Language and code page keep their defaults.
VersionBlockContent FullContent()
{
    VersionBlockContent c;
    c.fixed.dwFileVersionMS = 0x00010002;
    c.fixed.dwFileVersionLS = 0x00030004;
    c.fixed.dwProductVersionMS = 0x00000003;
    c.fixed.dwProductVersionLS = 0x00000139;
    c.fixed.dwFileFlags = 0x3;
    c.fixed.dwFileOS = 0x40004;
    c.fixed.dwFileType = 3;
    c.fixed.dwFileSubtype = 7;
    c.strings = {{QStringLiteral("CompanyName"), QStringLiteral("Sorvel Components")},
                 {QStringLiteral("FileDescription"), QStringLiteral("テスト用の説明")},
                 {QStringLiteral("FileVersion"), QStringLiteral("1.02.0304")},
                 {QStringLiteral("InternalName"), QStringLiteral("fixture")},
                 {QStringLiteral("LegalCopyright"), QStringLiteral("(C) fixture")},
                 {QStringLiteral("LegalTrademarks"), QStringLiteral("TM")},
                 {QStringLiteral("OriginalFilename"), QStringLiteral("fixture.so")},
                 {QStringLiteral("ProductName"), QStringLiteral("Nembra XP")},
                 {QStringLiteral("ProductVersion"), QStringLiteral("0.03.0313")}};
    return c;
}

struct VersionWordsCase {
    // ms holds the first two parts of the version, ls the last two, each pair with its first part
    // in the high word.
    uint32_t ms, ls;
    const char* text;
};

TEST(VersionFormatting, WordsReadAsTheDialogShowsThem)
{
    // The second part takes at least two digits. With the high word of ls at zero, the low word
    // fills four digits, so 0x1F40 gives 8000; otherwise both words take two each, so 0x000C and
    // 0x0022 give 1234. In the last case 0xFFFF reads as -1.
    const VersionWordsCase cases[] = {
        {0x00000003, 0x00000139, "0.03.0313"}, // revision alone in the low word
        {0x00010002, 0x00030004, "1.02.0304"}, // two two-digit groups once the third part is set
        {0x00020000, 0x00000001, "2.00.0001"},
        {0x0001000A, 0x00000000, "1.10.0000"},
        {0x00010002, 0x000C0022, "1.02.1234"},
        {0x00010002, 0x00001F40, "1.02.8000"},
        {0xFFFF0001, 0x0000FFFF, "-1.01.-0001"}, // words are signed
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatVersionWords(c.ms, c.ls), QString::fromUtf8(c.text)) << c.text;
}

TEST(VersionFormatting, FlagOsAndTypeNames)
{
    // Names are joined in the order of their bits: 0x22 is 0x02 and 0x20, hence PreRel Special.
    const std::pair<uint32_t, const char*> flags[] = {
        {0x0, ""}, {0x1, "Debug"}, {0x22, "PreRel Special"}, {0x3F, "Debug PreRel Patched Private Info Special"},
        {0x40, ""}, // beyond the named bits; the mask is not applied
    };
    for (const auto& [value, text] : flags)
        EXPECT_EQ(FileFlagNames(value), QLatin1String(text)) << value;

    // The value has to match as a whole; 0x40000 alone is not enough for NT.
    const std::pair<uint32_t, const char*> systems[] = {
        {0x10001, "DOS-Win16"}, {0x10004, "DOS-Win32"}, {0x20002, "OS/2-16 PM-16"},
        {0x30003, "OS/2-16 PM-32"}, {0x40004, "NT-Win32"},   {0, "Unknown"}, {0x40000, "Unknown"},
    };
    for (const auto& [value, text] : systems)
        EXPECT_EQ(FileOSName(value), QLatin1String(text)) << value;

    const std::pair<uint32_t, const char*> types[] = {
        {1, "Application"}, {2, "DLL"}, {3, "Driver"}, {4, "Font"}, {5, "VxD"}, {6, "Unknown"}, {7, "Lib"}, {0, "Unknown"},
    };
    for (const auto& [value, text] : types)
        EXPECT_EQ(FileTypeName(value), QLatin1String(text)) << value;

    struct SubCase {
        uint32_t type, subtype;
        const char* text;
    };
    // The second argument comes back unchanged when the pair has no name, which "before" makes
    // visible. Subtype 0 of a driver is Unknown, but subtype 0 of a font keeps the old text.
    const SubCase subtypes[] = {
        {3, 0, "Unknown"}, {3, 1, "Printer drv"}, {3, 7, "System drv"}, {3, 8, "Installable"}, {3, 10, "Comm drv"},
        {3, 11, "before"}, {4, 1, "Raster Font"}, {4, 3, "TrueType Font"}, {4, 0, "before"}, {4, 4, "before"},
        {1, 3, "before"},  {2, 1, "before"},
    };
    for (const auto& c : subtypes)
        EXPECT_EQ(FileSubTypeName(c.type, QStringLiteral("before"), c.subtype), QLatin1String(c.text))
            << c.type << "/" << c.subtype;
}

class FileVersionInfoTest : public ::testing::Test {
protected:
    // Replaces the block stored under kPath and reads it into a new object, so loops can call it
    // again and again with nothing carried over from the previous block.
    clsFileVersionInfo read(const QByteArray& block)
    {
        resources.blocks[kPath] = block;
        clsFileVersionInfo info(resources, files);
        info.setFullPathName(kPath);
        return info;
    }
    const QString kPath = QStringLiteral("/opt/nembra/fixture.so");
    FakeVersionResources resources;
    LinuxFileInformation files;
};

TEST_F(FileVersionInfoTest, ReadsTheFixedPartTheTranslationAndEveryName)
{
    const clsFileVersionInfo v = read(WriteVersionBlock(FullContent()));
    EXPECT_TRUE(v.Available());
    EXPECT_EQ(v.FullPathName(), kPath);
    EXPECT_EQ(v.VerStructure(), QStringLiteral("1.0"));
    // VerFile comes from the fixed part and FileVersion below from the string table; the fixture
    // gives both the same text.
    EXPECT_EQ(v.VerFile(), QStringLiteral("1.02.0304"));
    EXPECT_EQ(v.VerProduct(), QStringLiteral("0.03.0313"));
    EXPECT_EQ(v.FileFlags(), QStringLiteral("Debug PreRel"));
    EXPECT_EQ(v.FileOS(), QStringLiteral("NT-Win32"));
    EXPECT_EQ(v.FileType(), QStringLiteral("Driver"));
    EXPECT_EQ(v.FileSubType(), QStringLiteral("System drv"));
    // Follows from the default language of VersionBlockContent.
    EXPECT_EQ(v.Language(), QStringLiteral("日本語"));
    EXPECT_EQ(v.CompanyName(), QStringLiteral("Sorvel Components"));
    EXPECT_EQ(v.FileDescription(), QStringLiteral("テスト用の説明"));
    EXPECT_EQ(v.FileVersion(), QStringLiteral("1.02.0304"));
    EXPECT_EQ(v.InternalName(), QStringLiteral("fixture"));
    EXPECT_EQ(v.LegalCopyright(), QStringLiteral("(C) fixture"));
    EXPECT_EQ(v.LegalTrademarks(), QStringLiteral("TM"));
    EXPECT_EQ(v.OriginalFilename(), QStringLiteral("fixture.so"));
    EXPECT_EQ(v.ProductName(), QStringLiteral("Nembra XP"));
    EXPECT_EQ(v.ProductVersion(), QStringLiteral("0.03.0313"));
}

TEST_F(FileVersionInfoTest, TheFirstTranslationChoosesTheTableAndNamesMissingFromItStayEmpty)
{
    VersionBlockContent c = FullContent();
    c.language = 0x0409;
    c.codePage = 0x04E4;
    // Relies on FileDescription being the second string in FullContent. The names after the gap
    // must still be found.
    c.strings.erase(c.strings.begin() + 1); // no FileDescription
    const clsFileVersionInfo v = read(WriteVersionBlock(c));
    EXPECT_TRUE(v.Available());
    EXPECT_EQ(v.CompanyName(), QStringLiteral("Sorvel Components"));
    EXPECT_TRUE(v.FileDescription().isEmpty());
    EXPECT_EQ(v.ProductVersion(), QStringLiteral("0.03.0313"));
    EXPECT_TRUE(v.Language().isEmpty()); // the fake names Japanese only
}

TEST_F(FileVersionInfoTest, AFileWithoutABlockIsNotAvailable)
{
    // Does not use read, which would store a block; this path has none in the fake.
    clsFileVersionInfo v(resources, files);
    v.setFullPathName(QStringLiteral("/opt/nembra/missing.so"));
    EXPECT_FALSE(v.Available());
    EXPECT_TRUE(v.VerFile().isEmpty());
    EXPECT_TRUE(v.ProductVersion().isEmpty());
}

// Every cut of a sound block: none can be read past its end, and each one reads as no version.
TEST_F(FileVersionInfoTest, ATruncatedBlockReadsAsNone)
{
    const QByteArray block = WriteVersionBlock(FullContent());
    // Stops one byte short of the full block, which would be readable. A cut leaves the root node
    // claiming more bytes than there are, or no complete header at all.
    for (qsizetype size = 0; size < block.size(); ++size) {
        const clsFileVersionInfo v = read(block.left(size));
        ASSERT_FALSE(v.Available()) << size;
        EXPECT_TRUE(v.ProductVersion().isEmpty()) << size;
    }
}

// Writes the low byte first, as the block stores its words. Both bytes must lie inside the array.
void PutWord(QByteArray& b, qsizetype at, uint16_t w)
{
    b[at] = char(w & 0xFF);
    b[at + 1] = char(w >> 8);
}

// Gives the offset of the node with this key: its length is at +0, its value's length at +2 and
// the key, in UTF-16, at +6. The first match counts, even inside a longer key, and the key must be
// present, since a miss would give -7.
qsizetype KeyAt(const QByteArray& block, const char* key)
{
    QByteArray utf16;
    for (const char* c = key; *c; ++c)
        utf16 += QByteArray(1, *c) + QByteArray(1, '\0');
    return block.indexOf(utf16) - 6;
}

TEST_F(FileVersionInfoTest, AMalformedBlockNeitherCrashesNorShowsGarbage)
{
    const QByteArray sound = WriteVersionBlock(FullContent());
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> spoil;
        bool available;
        bool hasProductName;
    };
    // Damage to the root or the fixed part makes the whole block unavailable. Damage further down
    // costs only the strings: the file version still reads. A zero-length node would never move
    // the walk forward, so it ends there, and ProductName, which comes later, is not found.
    // Without a usable translation no string table is chosen.
    const Case cases[] = {
        {"wrong signature", [](QByteArray& b) { b[40] = 0; }, false, false},
        {"wrong root key", [](QByteArray& b) { b[6] = 'X'; }, false, false},
        {"root longer than the data", [&](QByteArray& b) { PutWord(b, 0, uint16_t(sound.size() + 4)); }, false, false},
        {"root shorter than a header", [](QByteArray& b) { PutWord(b, 0, 4); }, false, false},
        {"fixed part of the wrong length", [](QByteArray& b) { PutWord(b, 2, 40); }, false, false},
        {"string table past its parent",
         [](QByteArray& b) { PutWord(b, KeyAt(b, "StringFileInfo"), 0xFFF0); }, true, false},
        {"a string node of length zero",
         [](QByteArray& b) { PutWord(b, KeyAt(b, "CompanyName"), 0); }, true, false},
        {"a string whose value claims more than its node",
         [](QByteArray& b) { PutWord(b, KeyAt(b, "ProductName") + 2, 0x7FFF); }, true, true},
        {"translation missing", [](QByteArray& b) { b[KeyAt(b, "Translation") + 6] = 'X'; }, true, false},
        {"translation shorter than four bytes",
         [](QByteArray& b) { PutWord(b, KeyAt(b, "Translation") + 2, 2); }, true, false},
        {"a key without its terminating NUL",
         [](QByteArray& b) {
             const qsizetype at = KeyAt(b, "VarFileInfo");
             // Fills everything from the key to the end of the block with letters, so that no
             // terminator is left to find; the translation inside this node is lost too.
             for (qsizetype i = at + 6; i < b.size(); i += 2)
                 PutWord(b, i, 'A');
         },
         true, false},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy, so the damage never adds up.
        QByteArray block = sound;
        c.spoil(block);
        const clsFileVersionInfo v = read(block);
        EXPECT_EQ(v.Available(), c.available) << c.what;
        // Where the name is expected it must match exactly, so a value length of 0x7FFF must not
        // bring in bytes from beyond the node.
        EXPECT_EQ(v.ProductName() == QLatin1String("Nembra XP"), c.hasProductName) << c.what;
        if (c.available) {
            EXPECT_EQ(v.VerFile(), QStringLiteral("1.02.0304")) << c.what;
        }
    }
}

// Any single byte gone bad: the walk stays inside the block whatever the lengths say.
TEST_F(FileVersionInfoTest, NoSingleSpoiltByteCrashesTheWalk)
{
    const QByteArray sound = WriteVersionBlock(FullContent());
    for (qsizetype at = 0; at < sound.size(); ++at) {
        // As part of a length, 0x00 makes it small or zero, 0xFF very large, and 0x7F in the high
        // byte gives nearly the largest value that is still positive as a signed word.
        for (char bad : {char(0x00), char(0xFF), char(0x7F)}) {
            QByteArray block = sound;
            block[at] = bad;
            // No result is checked, because many bytes are plain text and changing them leaves a
            // readable block; getting through the loop is the test.
            const clsFileVersionInfo v = read(block);
            (void)v.ProductName();
        }
    }
}

TEST(VersionBlock, TheProgramVersionComesFromTheBlock)
{
    VersionBlockContent c = FullContent();
    // Splits into major 2 and minor 0; the low word of the next value is the revision, 1.
    c.fixed.dwFileVersionMS = 0x00020000;
    c.fixed.dwFileVersionLS = 0x00000001;
    const std::optional<ProgramVersion> v = ProgramVersionFromBlock(WriteVersionBlock(c));
    // Ends the test when there is no version, since the lines below dereference the optional.
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 2);
    EXPECT_EQ(v->minor, 0);
    EXPECT_EQ(v->revision, 1);
    EXPECT_EQ(v->productName, QStringLiteral("Nembra XP"));
    EXPECT_EQ(v->legalCopyright, QStringLiteral("(C) fixture"));
    EXPECT_EQ(v->companyName, QStringLiteral("Sorvel Components"));
    // Bytes that are no block give an empty optional, not a version of zeros.
    EXPECT_FALSE(ProgramVersionFromBlock(QByteArray("not a block")));
}

} // namespace
} // namespace nembra
