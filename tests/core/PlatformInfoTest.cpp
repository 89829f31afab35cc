/*
 * Checks how the system's version becomes a platform tag and how the tag, the locale and the
 * installed fonts decide the default font and the fonts of a form; memory status and build
 * information follow. Each test sets up the doubles in TestPlatform, builds an AppContext on them
 * and calls free functions that leave their results in that context. GetPlatformName writes
 * PlatformTag there, so tests that need a certain tag without calling it set the tag by hand.
 */
#include "core/PlatformInfo.h"

#include "TestPlatform.h"
#include "core/BuildInfo.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace nembra {
namespace {

using test::TestPlatform;

struct VersionCase {
    uint32_t platformId, major, minor;
    bool uiGothic;
    const char* tag;
    const char* target;
};

// The font check matters for version 4.0: with MS UI Gothic installed, Win95 becomes Win95IE5 and
// WinNT4 becomes WinNT4IE5, while the system name stays the same. Versions not known within their
// family give Win32 and an empty name.
const VersionCase kVersions[] = {
    {1, 4, 0, false, "Win95", "Windows 95"},
    {1, 4, 0, true, "Win95IE5", "Windows 95"},
    {1, 4, 10, false, "Win98", "Windows 98"},  // 98 and 98 SE
    {1, 4, 90, false, "WinMe", "Windows Me"},
    {1, 3, 0, false, "Win32", ""},
    {2, 4, 0, false, "WinNT4", "Windows NT 4.0"},
    {2, 4, 0, true, "WinNT4IE5", "Windows NT 4.0"},
    {2, 5, 0, false, "WinNT50", "Windows 2000 Family"},
    {2, 5, 1, false, "WinNT51", "Windows XP Family"},
    {2, 5, 2, false, "WinNT5", ""},            // Server 2003, and Linux
    {2, 6, 0, false, "Win32", ""},
    {2, 3, 51, false, "Win32", ""},
};

TEST(PlatformInfo, TagForEveryVersion)
{
    for (const VersionCase& c : kVersions) {
        TestPlatform tp;
        // The order differs from VersionCase: here major and minor come first and the platform id
        // fourth.
        tp.os.info = OsVersionInfo{c.major, c.minor, 0, c.platformId, {}};
        tp.fonts.installed = c.uiGothic ? QStringList{QStringLiteral("MS UI Gothic")} : QStringList{};
        AppContext ctx{tp.platform()};
        EXPECT_EQ(GetPlatformName(ctx), QLatin1String(c.tag)) << c.tag;
        EXPECT_EQ(ctx.PlatformTag, QLatin1String(c.tag));
        EXPECT_EQ(TargetSystemName(ctx.PlatformTag), QLatin1String(c.target)) << c.tag;
    }
}

TEST(PlatformInfo, FailuresAndUnknownFamilies)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    ctx.PlatformTag = QStringLiteral("Before");
    tp.os.ok = false;
    // A failed query returns an empty name but leaves the stored tag alone, which the preset value
    // Before makes visible. A family number other than 1 or 2 leaves it alone too.
    EXPECT_EQ(GetPlatformName(ctx), QString());
    EXPECT_EQ(ctx.PlatformTag, QStringLiteral("Before"));
    tp.os.ok = true;
    tp.os.info.platformId = 3;
    GetPlatformName(ctx);
    EXPECT_EQ(ctx.PlatformTag, QStringLiteral("Before"));
}

TEST(PlatformInfo, FamilyTests)
{
    EXPECT_TRUE(HasLayeredWindows(QStringLiteral("WinNT5")));
    EXPECT_TRUE(HasLayeredWindows(QStringLiteral("WinNT50")));
    EXPECT_FALSE(HasLayeredWindows(QStringLiteral("WinNT4IE5")));
    EXPECT_FALSE(HasLayeredWindows(QString()));
    // A test for the prefix WinNT5 would not do here: WinNT51 is accepted and WinNT5 itself is
    // not.
    EXPECT_TRUE(OsControlsLongRun(QStringLiteral("WinNT51")));
    EXPECT_FALSE(OsControlsLongRun(QStringLiteral("WinNT5")));
}

TEST(PlatformInfo, DefaultFontTable)
{
    struct Case {
        uint32_t lcid;
        const char* tag; // as GetPlatformName would leave it
        QStringList installed;
        const char* name;
        int size, charset;
    };
    // For Japanese the tag picks one of three fonts, at size 9 and charset 128. For the other
    // locales that get a font, Tahoma is preferred to Arial even when both are installed, and the
    // system's own font is the last resort. The expected "caller's", 1 and 2 are the values put in
    // before the call, so they mean nothing was written.
    const Case cases[] = {
        {1041, "Win95", {}, "ＭＳ Ｐゴシック", 9, 128},
        {1041, "WinNT4", {}, "ＭＳ Ｐゴシック", 9, 128},
        {1041, "Win98", {}, "MS UI Gothic", 9, 128},
        {1041, "WinNT51", {}, "MS UI Gothic", 9, 128},
        {1041, "WinNT5", {}, "ＭＳ ゴシック", 9, 128},
        {1041, "Win32", {}, "ＭＳ ゴシック", 9, 128},
        {1033, "WinNT51", {"Tahoma", "Arial"}, "Tahoma", 8, 0},
        {1033, "WinNT51", {"Arial"}, "Arial", 8, 0},
        {1031, "WinNT5", {}, "DejaVu Sans", 8, 0}, // what the system uses for "System"
        {2052, "WinNT5", {}, "caller's", 1, 2},    // Chinese: nothing chosen
        {1042, "WinNT5", {}, "caller's", 1, 2},    // Korean
    };
    for (const Case& c : cases) {
        TestPlatform tp;
        tp.locale.lcid = c.lcid;
        tp.fonts.installed = c.installed;
        AppContext ctx{tp.platform()};
        ctx.PlatformTag = QString::fromUtf8(c.tag);
        QString name = QStringLiteral("caller's");
        int16_t size = 1, charset = 2;
        GetDefaultFont(ctx, name, size, charset);
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.lcid << " " << c.tag;
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(charset, c.charset);
    }
}

TEST(PlatformInfo, FontChoiceIsMadeOnce)
{
    TestPlatform tp;
    tp.locale.lcid = 1033;
    AppContext ctx{tp.platform()};
    QString name;
    int16_t size = 0, charset = 0;
    GetDefaultFont(ctx, name, size, charset);
    // Taken after the first call, so an equal count later shows that the second call answered from
    // the context, despite the changed locale.
    const int lookups = tp.fonts.lookups;
    tp.locale.lcid = 1041;
    QString again;
    GetDefaultFont(ctx, again, size, charset);
    EXPECT_EQ(again, QStringLiteral("Tahoma"));
    EXPECT_EQ(tp.fonts.lookups, lookups);
}

TEST(PlatformInfo, ApplyFormFontRenamesOnlyTheDesignedFonts)
{
    TestPlatform tp;
    tp.locale.lcid = 1041;
    AppContext ctx{tp.platform()};
    ctx.PlatformTag = QStringLiteral("WinNT51");
    QWidget form;
    // Gives a label a font of its own, which it keeps when the form's font changes unless it is
    // renamed. The form is the parent and deletes the labels.
    auto designed = [&](const char* family) {
        auto* l = new QLabel(&form);
        QFont f(QString::fromUtf8(family), 11);
        l->setFont(f);
        return l;
    };
    QLabel* pGothic = designed("ＭＳ Ｐゴシック");
    QLabel* system = designed("System");
    QLabel* tahoma = designed("Tahoma");
    auto* plain = new QLabel(&form);
    ApplyFormFont(ctx, &form);
    EXPECT_EQ(form.font().family(), QStringLiteral("MS UI Gothic"));
    EXPECT_EQ(pGothic->font().family(), QStringLiteral("MS UI Gothic"));
    EXPECT_EQ(pGothic->font().pointSize(), 11); // only the name changes
    EXPECT_EQ(system->font().family(), QStringLiteral("MS UI Gothic"));
    EXPECT_EQ(tahoma->font().family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(plain->font().family(), QStringLiteral("MS UI Gothic")); // follows the form
}

TEST(PlatformInfo, LocaleWithSortOrderKeepsTheDesignedFonts)
{
    TestPlatform tp;
    // As a number this is 65536 + 1041 = 66577. The comparison is with the whole value, so it
    // doesn't count as 1041 and the font isn't replaced.
    tp.locale.lcid = 0x00010411; // Japanese with a sort-order number
    AppContext ctx{tp.platform()};
    QWidget form;
    QFont designed(QStringLiteral("ＭＳ Ｐゴシック"));
    form.setFont(designed);
    ApplyFormFont(ctx, &form);
    EXPECT_EQ(form.font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
}

TEST(PlatformInfo, MemoryStatusAsTheSystemFillsIt)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    const MemoryStatus m = GetMemoryStatus(ctx);
    EXPECT_EQ(0, std::memcmp(&m, &tp.memory.status, sizeof m));
}

TEST(BuildInfo, VersionStrings)
{
    // The minor number is padded to two digits and the revision to four, the major not at all. A
    // revision of 10000 is wider than its field and stays whole.
    const std::tuple<int, int, int, const char*> cases[] = {
        {0, 3, 313, "0.03.0313"}, {1, 2, 3, "1.02.0003"}, {1, 2, 10000, "1.02.10000"}, {12, 34, 5678, "12.34.5678"}};
    for (const auto& [major, minor, revision, text] : cases)
        EXPECT_EQ(FormatVersionString(major, minor, revision), QLatin1String(text));
}

TEST(BuildInfo, Init)
{
    TestPlatform tp;
    AppContext ctx{tp.platform()};
    // Old state is put in first to show that it is cleared: the log goes back to one blank line,
    // not to none.
    ctx.log.append(QStringLiteral("old"));
    ctx.SSTPMonitoring = true;
    InitBuildInfo(ctx);
    EXPECT_EQ(ctx.log.size(), 1u);
    EXPECT_TRUE(ctx.log.at(0).isEmpty());
    EXPECT_FALSE(ctx.SSTPMonitoring);
    EXPECT_EQ(ctx.build.VersionString, QStringLiteral("2.00.0001"));
    EXPECT_EQ(ctx.build.ReleaseLabel[0], QStringLiteral("Generic Test container"));
    EXPECT_EQ(ctx.build.ReleaseLabel[1], QStringLiteral("Evaluation only"));
    EXPECT_EQ(ctx.PlatformTag, QStringLiteral("WinNT5"));
    EXPECT_FALSE(ctx.build.SiteAddress.isEmpty());
    EXPECT_TRUE(ctx.build.SupportAddress.contains(u'@'));
}

} // namespace
} // namespace nembra
