#include "platform/VersionBlock.h"

#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nembra {
namespace {

uint32_t Dword(const QByteArray& b, int at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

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
    ASSERT_GE(binaries.size(), 2);
    QTemporaryDir work;
    for (const QString& binary : binaries) {
        SCOPED_TRACE(binary.toStdString());
        int code = 0;
        const QString sections = RunTool(QStringLiteral("readelf"), {QStringLiteral("-S"), QStringLiteral("-W"), binary}, &code);
        ASSERT_EQ(code, 0) << sections.toStdString();
        EXPECT_TRUE(sections.contains(QLatin1String(kVersionSectionName)));

        const QString dumped = work.filePath(QFileInfo(binary).fileName() + QStringLiteral(".block"));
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
        EXPECT_EQ(uint8_t(block[0]) | (uint8_t(block[1]) << 8), block.size());
        EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(block.constData() + 6), 15),
                  QStringLiteral("VS_VERSION_INFO"));
        EXPECT_EQ(Dword(block, 40), 0xFEEF04BDu);
        const uint32_t ms = (uint32_t(NEMBRA_VERSION_MAJOR) << 16) | uint32_t(NEMBRA_VERSION_MINOR);
        const uint32_t ls = uint32_t(NEMBRA_VERSION_PATCH);
        EXPECT_EQ(Dword(block, 48), ms) << "file version, high part";
        EXPECT_EQ(Dword(block, 52), ls) << "file version, low part";
        EXPECT_EQ(Dword(block, 56), ms) << "product version, high part";
        EXPECT_EQ(Dword(block, 60), ls) << "product version, low part";

        QByteArray value;
        ASSERT_TRUE(VerQueryValueA(block, QStringLiteral("\\StringFileInfo\\041104B0\\OriginalFilename"), value));
        EXPECT_EQ(QString::fromUtf8(value), QFileInfo(binary).fileName());
        ASSERT_TRUE(VerQueryValueA(block, QStringLiteral("\\StringFileInfo\\041104B0\\ProductName"), value));
        EXPECT_EQ(value, QByteArray(NEMBRA_PRODUCT_NAME));
        const bool program = !QFileInfo(binary).fileName().endsWith(QLatin1String(".so"));
        EXPECT_EQ(Dword(block, 76), program ? 1u : 2u) << "file type";
    }
}

} // namespace
} // namespace nembra
