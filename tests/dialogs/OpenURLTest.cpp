/*
 * Checks how the user's text becomes a target for the desktop, first as a plain string mapping and
 * then through the test platform's services. There the shell-style result tells success (above 32)
 * from failure (32 or less).
 */
#include "dialogs/OpenURL.h"

#include "TestPlatform.h"

#include <gtest/gtest.h>

namespace nembra {
namespace {

TEST(OpenURL, MailAddressesGetTheMailScheme)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://nanika.example.org/", "http://nanika.example.org/"},
        {"someone@example.org", "mailto:someone@example.org"},
        {"http://someone@example.org/", "http://someone@example.org/"},
        // The test is for "http://" exactly, anywhere and in this case only.
        {"see http://x.example.org/ or a@b", "see http://x.example.org/ or a@b"},
        {"HTTP://someone@example.org/", "mailto:HTTP://someone@example.org/"},
        {"www.example.org", "www.example.org"},
        {"", ""},
    };
    for (const auto& [text, target] : cases)
        EXPECT_EQ(OpenURLTarget(QString::fromUtf8(text)), QString::fromUtf8(target)) << text;
}

TEST(OpenURL, HandsTheTargetToTheDesktopAndReturnsTheShellResult)
{
    test::TestPlatform tp;
    AppContext ctx{tp.platform()};
    EXPECT_GT(OpenURL(ctx, QStringLiteral("a@example.org")), 32);
    EXPECT_EQ(tp.services.opened, QStringList{QStringLiteral("mailto:a@example.org")});
    tp.services.openSucceeds = false;
    EXPECT_LE(OpenURL(ctx, QStringLiteral("http://example.org/")), 32);
    EXPECT_TRUE(tp.messages.shown.empty()); // a failure reports nothing
}

} // namespace
} // namespace nembra
