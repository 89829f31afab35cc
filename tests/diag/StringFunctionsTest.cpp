/*
 * Table tests for the small text helpers: cutting a string at a separator, closing a folder path
 * with its separator, and trimming spaces.
 */
#include "diag/StringFunctions.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

struct SplitCase {
    const char* text;
    const char* separator;
    const char* before;
    const char* after;
    const char* afterLast;
};

TEST(StringFunctions, SplitTable)
{
    // A separator that is missing or empty gives the whole text as "before" and nothing for the
    // other two. "abc" and "abc:" therefore give the same three results, and a caller cannot tell
    // them apart.
    const SplitCase cases[] = {
        {"a:b:c", ":", "a", "b:c", "c"},
        {"abc", ":", "abc", "", ""},
        {"abc:", ":", "abc", "", ""},
        {":abc", ":", "", "abc", "abc"},
        {"x, y, z", ", ", "x", "y, z", "z"},
        {"", ":", "", "", ""},
        {"abc", "", "abc", "", ""},
        {"A:b", "a", "A:b", "", ""}, // case matters
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextBefore(QString::fromUtf8(c.text), QString::fromUtf8(c.separator)), QString::fromUtf8(c.before));
        EXPECT_EQ(TextAfter(QString::fromUtf8(c.text), QString::fromUtf8(c.separator)), QString::fromUtf8(c.after));
        EXPECT_EQ(TextAfterLast(QString::fromUtf8(c.text), QString::fromUtf8(c.separator)), QString::fromUtf8(c.afterLast));
    }
}

TEST(StringFunctions, AddBackslashUsesTheFolderSeparator)
{
    // Spaces are trimmed before the separator is added. An empty or blank path stays empty, as
    // adding one would turn it into "/", the root folder.
    const std::pair<const char*, const char*> cases[] = {
        {"  /opt/nembra  ", "/opt/nembra/"},
        {"/", "/"},
        {"/opt/nembra/", "/opt/nembra/"},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AddBackslash(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(StringFunctions, TrimSpacesKeepsTabs)
{
    // Only the outer spaces go. QString::trimmed() would take the tabs as well, so it cannot
    // replace this function.
    EXPECT_EQ(TrimSpaces(QStringLiteral("  \ta b\t  ")), QStringLiteral("\ta b\t"));
}

} // namespace
} // namespace nembra
