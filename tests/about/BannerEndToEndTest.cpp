#include "InstalledProgram.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using nembra::test::InstalledProgram;

bool Objcopy(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("objcopy"), arguments);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void PutDword(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The banner names what the program's own block says, not what it was compiled with: a copy whose
// block names another product and version logs those.
TEST(ProgramBlock, TheBannerComesFromTheProgramsOwnBlock)
{
    InstalledProgram app;
    const QString section = QStringLiteral(".nembra.version");
    const QString dumped = app.home.filePath(QStringLiteral("block.bin"));
    ASSERT_TRUE(Objcopy({QStringLiteral("--dump-section"), section + u'=' + dumped, app.program,
                         app.home.filePath(QStringLiteral("scratch"))}));
    QFile file(dumped);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray block = file.readAll();
    file.close();

    // Same length, so every node keeps its size.
    const QByteArray from = QByteArray::fromRawData(reinterpret_cast<const char*>(u"Nembra XP"), 18);
    const QByteArray to = QByteArray::fromRawData(reinterpret_cast<const char*>(u"Patched!!"), 18);
    ASSERT_GE(block.indexOf(from), 0);
    block.replace(from, to);
    PutDword(block, 48, (7u << 16) | 8u); // file version 7.8.0.9
    PutDword(block, 52, 9u);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(block);
    file.close();
    ASSERT_TRUE(Objcopy({QStringLiteral("--update-section"), section + u'=' + dumped, app.program}));

    // The store names the block's version as installed, so no first-run dialog comes up.
    app.writeStore("[Installed Version]\nNembra_2=7.08.0009\n");
    app.start();
    EXPECT_EQ(app.terminate(SIGTERM), 0);
    const QStringList banner = app.logLines(QStringLiteral("AutoSaved_")).filter(QStringLiteral(" - Generic Test container"));
    ASSERT_EQ(banner.size(), 1);
    EXPECT_TRUE(banner[0].endsWith(QStringLiteral("Patched!! - Generic Test container Evaluation only (7.08.0009)")))
        << banner[0].toStdString();
}

} // namespace
