/*
 * Checks how clsFileInfo reports and changes a file's names, size, attributes and times, and how
 * FormatFileSize and FormatFileDate word their values. The two formatting tests need no files. The
 * others build a small tree in a temporary folder, pass its paths to clsFileInfo through the Linux
 * implementation, and compare the getters with what lies on disk. setFullPathName does the
 * reading, so it comes before the getters; ResolvePathCase works from its argument alone.
 */
#include "about/clsFileInfo.h"
#include "platform/linux/LinuxFileInformation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "TestPlatform.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

TEST(FormatFileSize, UnitsChangeAtAThousandOfTheSmallerOne)
{
    // The edges lie at round numbers of kilobytes, not megabytes. 10,240,000 bytes are 10,000 KB,
    // so they show one decimal although they are only 9.77 MB; 1,024,000,000 bytes are 1,000,000
    // KB and already read as 0.95GB. Rounding comes after that choice, which is why 10,239 bytes
    // give 10.00KB.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1023, "1,023 bytes"},
        {1024, "1.00KB (1,024 bytes)"},
        {10239, "10.00KB (10,239 bytes)"}, // still under 10 KB: two decimals
        {10240, "10.0KB (10,240 bytes)"},
        {102399, "100.0KB (102,399 bytes)"},
        {102400, "100KB (102,400 bytes)"},
        {1023999, "1000KB (1,023,999 bytes)"},
        {1024000, "0.98MB (1,024,000 bytes)"},
        {1048576, "1.00MB (1,048,576 bytes)"},
        {10240000, "9.8MB (10,240,000 bytes)"},
        {102400000, "98MB (102,400,000 bytes)"},
        {1024000000, "0.95GB (1,024,000,000 bytes)"},
        {3221225472ull, "3.00GB (3,221,225,472 bytes)"}, // past 2 GiB: no negative sizes
        {5368709120ull, "5.00GB (5,368,709,120 bytes)"}, // past 4 GiB
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FormatFileSize(size), QString::fromUtf8(text)) << size;
}

TEST(FormatFileDate, LongDateAndLongTimeWithoutAZone)
{
    // The time is a local one, and neither expected text names a zone. Passing the locale in keeps
    // the result independent of the machine's settings.
    const QDateTime t(QDate(2026, 12, 21), QTime(9, 5, 31));
    EXPECT_EQ(FormatFileDate(t, QLocale(QLocale::Japanese, QLocale::Japan)), QStringLiteral("2026年12月21日月曜日 9時05分31秒"));
    EXPECT_EQ(FormatFileDate(t, QLocale::c()), QStringLiteral("Monday, 21 December 2026 09:05:31"));
}

// A real folder tree, so case matching and the file modes are the kernel's.
class FileInfoTest : public ::testing::Test {
protected:
    // Runs before each test on a new fixture object with its own folder, so a mode or time changed
    // by one test cannot reach the next.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("Mixed Case/SubDir")));
        write(QStringLiteral("Mixed Case/SubDir/Report.Final.TXT"), "hello, world\n");
        // The length is given because the data starts with a zero byte; without it the array would
        // end there and be empty.
        write(QStringLiteral("Mixed Case/Blob"), QByteArray("\x00\x01\x02\xFF\xFE\x03", 6));
        write(QStringLiteral("Mixed Case/.hidden.cfg"), "x=1\n");
    }
    // Returns void because ASSERT_TRUE can only stand in a void function. The file is closed, and
    // its data flushed, when f goes out of scope.
    void write(const QString& name, const QByteArray& data)
    {
        QFile f(root + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // The result works with the fixture's files object, which lives until the test is over.
    clsFileInfo read(const QString& path)
    {
        clsFileInfo info(files);
        info.setFullPathName(path);
        return info;
    }

    // Deletes the whole tree when the fixture is destroyed.
    QTemporaryDir dir;
    QString root;
    LinuxFileInformation files;
};

TEST_F(FileInfoTest, APathInAnyCaseComesBackInTheCaseOnDisk)
{
    // Only the part below root changes case. The last path also goes through "." and "..", which
    // must be gone from the result.
    const QString cases[] = {
        root + QStringLiteral("/mixed case/subdir/report.final.txt"),
        root + QStringLiteral("/MIXED CASE/SUBDIR/REPORT.FINAL.TXT"),
        root + QStringLiteral("/Mixed Case/SubDir/Report.Final.TXT"),
        root + QStringLiteral("/mixed case/./SubDir/../subdir/report.FINAL.txt"),
    };
    for (const QString& path : cases) {
        const clsFileInfo f = read(path);
        ASSERT_TRUE(f.FileExists()) << path.toStdString();
        EXPECT_EQ(f.FullPathName(), root + QStringLiteral("/Mixed Case/SubDir/Report.Final.TXT"));
        // The folder keeps its closing slash here, while ResolvePathCase returns it without one.
        EXPECT_EQ(f.FilePath(), root + QStringLiteral("/Mixed Case/SubDir/"));
        EXPECT_EQ(f.FileName(), QStringLiteral("Report.Final.TXT"));
        EXPECT_EQ(f.FileExtension(), QStringLiteral("TXT"));
        EXPECT_EQ(f.DisplayName(), QStringLiteral("Report.Final.TXT"));
        // "hello, world" and its line feed make 13 bytes.
        EXPECT_EQ(f.FileSize(), 13u);
        EXPECT_EQ(f.FileSizeHigh(), 0u);
    }
}

TEST_F(FileInfoTest, ResolvePathCaseGivesEmptyForAMissingFolder)
{
    const clsFileInfo f(files);
    EXPECT_EQ(f.ResolvePathCase(root + QStringLiteral("/MIXED case/subDIR/")), root + QStringLiteral("/Mixed Case/SubDir"));
    EXPECT_EQ(f.ResolvePathCase(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(f.ResolvePathCase(root + QStringLiteral("/Nowhere/SubDir/")), QString());
    // A file is no folder.
    EXPECT_EQ(f.ResolvePathCase(root + QStringLiteral("/Mixed Case/Blob/")), QString());
}

TEST_F(FileInfoTest, AMissingFileLeavesTheLastValuesAndSaysSo)
{
    // The same object is pointed at a missing file after a good one: its name stays that of the
    // earlier file, so callers must ask FileExists before they trust the other getters.
    clsFileInfo f = read(root + QStringLiteral("/Mixed Case/Blob"));
    ASSERT_TRUE(f.FileExists());
    f.setFullPathName(root + QStringLiteral("/Mixed Case/gone.txt"));
    EXPECT_FALSE(f.FileExists());
    // The folder is there even though the file is not, and the two are reported separately.
    EXPECT_TRUE(f.PathExists());
    EXPECT_EQ(f.FileName(), QStringLiteral("Blob"));

    // An object that has never found a file has no earlier values to keep, so its texts are empty
    // and its size is 0.
    const clsFileInfo never = read(root + QStringLiteral("/nothing/here.so"));
    EXPECT_FALSE(never.FileExists());
    EXPECT_FALSE(never.PathExists());
    EXPECT_TRUE(never.FileName().isEmpty());
    EXPECT_TRUE(never.TypeName().isEmpty());
    EXPECT_EQ(never.FileSize(), 0u);
}

TEST_F(FileInfoTest, NamesWithoutATypeFallBackToTheirExtension)
{
    const clsFileInfo bare = read(root + QStringLiteral("/Mixed Case/Blob"));
    EXPECT_EQ(bare.FileExtension(), QString());
    EXPECT_EQ(bare.TypeName(), QStringLiteral("File"));
    EXPECT_EQ(bare.ShortName(), QStringLiteral("BLOB"));

    const clsFileInfo text = read(root + QStringLiteral("/Mixed Case/SubDir/Report.Final.TXT"));
    EXPECT_FALSE(text.TypeName().isEmpty());
    EXPECT_NE(text.TypeName(), QStringLiteral("TXT File")); // the MIME database knows plain text
    EXPECT_EQ(text.ShortName(), QStringLiteral("REPORT.FINAL.TXT"));
    // No 8.3 names here: the short path is the path.
    EXPECT_EQ(text.ShortPathName(), text.FullPathName());
    EXPECT_EQ(text.ShortPath(), text.FilePath());
    // Only the 512-byte step is checked, not the amount itself.
    EXPECT_EQ(text.CompressedFileSize() % 512, 0u);
}

TEST_F(FileInfoTest, AttributesFollowTheModeAndTheName)
{
    const QString folder = root + QStringLiteral("/Mixed Case");
    // Takes away every write bit before the files are read, because the read-only attribute is
    // expected to follow the mode.
    ASSERT_TRUE(QFile::setPermissions(folder + QStringLiteral("/Blob"), QFile::ReadOwner | QFile::ReadGroup));
    struct Case {
        QString path;
        uint32_t attributes;
    };
    const Case cases[] = {
        {folder + QStringLiteral("/SubDir/Report.Final.TXT"), fileattr::Archive},
        {folder + QStringLiteral("/Blob"), fileattr::Archive | fileattr::ReadOnly},
        {folder + QStringLiteral("/.hidden.cfg"), fileattr::Archive | fileattr::Hidden},
        {folder + QStringLiteral("/SubDir"), fileattr::Directory},
    };
    for (const Case& c : cases) {
        const clsFileInfo f = read(c.path);
        // Compares the whole mask, so an extra bit fails too: a folder must not carry Archive.
        EXPECT_EQ(f.Attributes(), c.attributes) << c.path.toStdString();
    }
    EXPECT_TRUE(read(folder + QStringLiteral("/Blob")).attrReadOnly());
    EXPECT_EQ(read(folder + QStringLiteral("/.hidden.cfg")).FileExtension(), QStringLiteral("cfg"));
}

// Counts the attribute writes that reach the system.
class CountingFiles : public LinuxFileInformation {
public:
    int attributeWrites = 0;
    // Counts the attempt before passing it on, so a refused write counts as well, while a
    // successful one still changes the real file.
    bool SetFileAttributesA(const QString& path, uint32_t attributes) override
    {
        ++attributeWrites;
        return LinuxFileInformation::SetFileAttributesA(path, attributes);
    }
};

TEST_F(FileInfoTest, WritingAttributes)
{
    CountingFiles counting;
    clsFileInfo f(counting);
    const QString path = root + QStringLiteral("/Mixed Case/SubDir/Report.Final.TXT");
    f.setFullPathName(path);

    f.setAttrArchive(true); // already set: no call
    f.setAttributes(f.Attributes());
    // Temporary and compressed cannot be set here: the request is dropped before it reaches the
    // system, and both read back as false.
    f.setAttrTemporary(true);
    f.setAttrCompressed(true);
    EXPECT_EQ(counting.attributeWrites, 0);
    EXPECT_FALSE(f.attrTemporary());
    EXPECT_FALSE(f.attrCompressed());

    f.setAttrReadOnly(true);
    EXPECT_TRUE(f.attrReadOnly());
    // A new QFileInfo is made for each check, since one object may keep the mode it read earlier.
    EXPECT_FALSE(QFileInfo(path).permission(QFile::WriteOwner));
    f.setAttrReadOnly(false);
    EXPECT_FALSE(f.attrReadOnly());
    EXPECT_TRUE(QFileInfo(path).permission(QFile::WriteOwner));

    // Hidden is the name's leading dot and system does not exist: refused, nothing changes.
    const uint32_t before = f.Attributes();
    f.setAttrHidden(true);
    f.setAttrSystem(true);
    EXPECT_EQ(f.Attributes(), before);
    EXPECT_EQ(f.FileName(), QStringLiteral("Report.Final.TXT"));

    clsFileInfo missing(counting);
    missing.setFullPathName(root + QStringLiteral("/gone"));
    // The counter may be above zero by now, so the check is that it does not move.
    const int writes = counting.attributeWrites;
    missing.setAttrReadOnly(true);
    EXPECT_EQ(counting.attributeWrites, writes);
}

TEST_F(FileInfoTest, WritingTimes)
{
    clsFileInfo f = read(root + QStringLiteral("/Mixed Case/Blob"));
    // The two times differ so that a mix-up would show, and the modification time is checked after
    // the access time is set, so writing one must leave the other alone.
    const QDateTime modified(QDate(2003, 4, 5), QTime(6, 7, 8));
    const QDateTime accessed(QDate(2004, 5, 6), QTime(7, 8, 9));
    f.setModifyTime(modified);
    f.setLastAccessTime(accessed);
    EXPECT_EQ(f.ModifyTime(), modified);
    EXPECT_EQ(f.LastAccessTime(), accessed);
    EXPECT_EQ(QFileInfo(f.FullPathName()).lastModified(), modified);

    // The kernel keeps the birth time itself.
    const QDateTime created = f.CreationTime();
    // The request is ignored without an error, and the getter goes on giving the old time.
    f.setCreationTime(QDateTime(QDate(1999, 1, 1), QTime(0, 0)));
    EXPECT_EQ(f.CreationTime(), created);
}

} // namespace
} // namespace nembra
