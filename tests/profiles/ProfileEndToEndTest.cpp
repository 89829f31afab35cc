/*
 * Runs the installed program once over a store with three named profiles, ends it, and compares
 * the profile section it leaves behind with the one it was given. The logs of the same run then
 * show whether the menu was built and that no critical error was reported.
 */
#include "InstalledProgram.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using nembra::test::InstalledProgram;
using nembra::test::ReadText;

TEST(ProfileEndToEnd, ProfilesSurviveARunUnchanged)
{
    InstalledProgram app;
    app.writeStore("[Installed Version]\nNembra_2=2.00.0001\n\n[Nembra_2\\Profile]\n"
                   "Name(0)=設定.0\nMinFreq(0)=0\nMaxFreq(0)=0\n"
                   "Name(1)=Quiet\nMinFreq(1)=0\nMaxFreq(1)=1\n"
                   "Name(2)=Balanced\nMinFreq(2)=1\nMaxFreq(2)=2\n"
                   "Name(3)=Full speed\nMinFreq(3)=0\nMaxFreq(3)=3\n"
                   "ProfileSetting_AC=1\nProfileSetting_DC=2\nUseDefault_AC=True\nUseDefault_DC=True\n");
    app.start();
    EXPECT_EQ(app.terminate(), 0);

    const QString store = ReadText(app.store());
    // Without the header indexOf gives -1 and mid returns the whole text, which then fails the
    // startsWith below.
    const QString section = store.mid(store.indexOf(QStringLiteral("[Nembra_2\\Profile]\n")));
    const QString expected = QStringLiteral("[Nembra_2\\Profile]\n"
                                            "Name(0)=設定.0\nMinFreq(0)=0\nMaxFreq(0)=0\n"
                                            "Name(1)=Quiet\nMinFreq(1)=0\nMaxFreq(1)=1\n"
                                            "Name(2)=Balanced\nMinFreq(2)=1\nMaxFreq(2)=2\n"
                                            "Name(3)=Full speed\nMinFreq(3)=0\nMaxFreq(3)=3\n"
                                            "ProfileSetting_AC=1\nProfileSetting_DC=2\nUseDefault_AC=True\nUseDefault_DC=True\n");
    // Only the beginning is compared, so text behind the last default is allowed; the Name(4)
    // check catches an added profile there.
    EXPECT_TRUE(section.startsWith(expected)) << store.toStdString();
    EXPECT_FALSE(section.contains(QStringLiteral("Name(4)")));

    // The end may arrive before start-up is through; a start-up that got through built the menu.
    const QString log = app.logLines(QStringLiteral("AutoSaved_")).join(u'\n');
    // An empty log would skip the condition below and let the test pass without looking at the
    // menu.
    ASSERT_FALSE(log.isEmpty());
    if (log.contains(QStringLiteral("mdlCommon: (Main) Operation completed."))) {
        EXPECT_TRUE(log.contains(QStringLiteral("mdlCommon: (SetProfileMenu) Operation completed."))) << log.toStdString();
    }
    EXPECT_TRUE(app.logs(QStringLiteral("CORE_")).isEmpty());
}

} // namespace
