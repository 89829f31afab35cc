#include "platform/linux/LinuxSystem.h"
#include "platform/linux/LinuxSystemLocale.h"
#include "platform/linux/LocalFileSystem.h"
#include "platform/linux/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nembra {
namespace {

TEST(LinuxSystemLocale, NamesToLcids)
{
    const std::pair<const char*, uint32_t> cases[] = {
        {"ja_JP.UTF-8", 1041}, {"ja_JP.eucJP", 1041}, {"ja", 1041},      {"en_US.UTF-8", 1033}, {"en_GB.UTF-8", 2057},
        {"de_DE@euro", 1031},  {"de_LU.UTF-8", 1031}, {"zh_CN.GB18030", 2052}, {"ko_KR.UTF-8", 1042}, {"C", 1033},
        {"POSIX", 1033},       {"C.UTF-8", 1033},     {"", 1033},
    };
    for (const auto& [name, lcid] : cases)
        EXPECT_EQ(LinuxSystemLocale::LcidForLocaleName(name), lcid) << name;
}

TEST(LinuxOsVersion, PresentsAnNt5SystemAndNamesTheRealOne)
{
    LinuxOsVersion os;
    OsVersionInfo info;
    ASSERT_TRUE(os.getVersionEx(info));
    EXPECT_EQ(info.platformId, 2u);
    EXPECT_EQ(info.majorVersion, 5u);
    EXPECT_EQ(info.minorVersion, 2u);
    EXPECT_TRUE(os.systemName().contains(QStringLiteral("Linux")));
}

TEST(LinuxMemoryInfo, FieldsAreConsistent)
{
    const MemoryStatus m = LinuxMemoryInfo().globalMemoryStatus();
    EXPECT_EQ(m.dwLength, 32u);
    EXPECT_LE(m.dwMemoryLoad, 100u);
    EXPECT_GT(m.dwTotalPhys, 0u);
    EXPECT_LE(m.dwAvailPhys, m.dwTotalPhys);
    EXPECT_LE(m.dwAvailVirtual, m.dwTotalVirtual);
}

TEST(LocalFileSystem, WritesReadsAndRefuses)
{
    QTemporaryDir dir;
    LocalFileSystem fs;
    const QString path = dir.path() + QStringLiteral("/a.log");
    ASSERT_TRUE(fs.writeFileAtomic(path, "one\r\n", nullptr));
    ASSERT_TRUE(fs.writeFileAtomic(path, "two\r\n", nullptr));
    EXPECT_EQ(fs.readFile(path), QByteArray("two\r\n"));
    EXPECT_EQ(fs.readFile(dir.path() + QStringLiteral("/missing")), std::nullopt);
    QString reason;
    EXPECT_FALSE(fs.writeFileAtomic(path + QStringLiteral("/under-a-file.log"), "x", &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(fs.makePath(path + QStringLiteral("/sub")));
}

TEST(SingleInstance, SecondStartIsRefusedAndAsksTheFirstToComeForward)
{
    QTemporaryDir runtime;
    SingleInstance first(runtime.path());
    ASSERT_TRUE(first.acquire());
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
    EXPECT_EQ(QFileInfo(runtime.path() + QStringLiteral("/nembra.sock")).permissions() & (QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    SingleInstance second(runtime.path());
    EXPECT_FALSE(second.acquire());
    QDeadlineTimer deadline(5000);
    while (raised == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, SocketLeftByACrashedRunIsReplaced)
{
    QTemporaryDir runtime;
    QFile stale(runtime.path() + QStringLiteral("/nembra.sock"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance first(runtime.path());
    EXPECT_TRUE(first.acquire());
    SingleInstance second(runtime.path());
    EXPECT_FALSE(second.acquire());
}

} // namespace
} // namespace nembra
