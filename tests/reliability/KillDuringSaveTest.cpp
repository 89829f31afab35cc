// SIGKILL at random moments of the exit save, with small and multi-megabyte stores, and with another
// writer replacing the file while the program saves: the store is always one complete file the run
// could have left, and temporaries never pile up. NEMBRA_KILL_ROUNDS sets the kills per case (the
// long run uses 200).
#include "InstalledProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

namespace {

using nembra::test::InstalledProgram;

int Rounds()
{
    const char* text = std::getenv("NEMBRA_KILL_ROUNDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 12;
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void ReplaceFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    ASSERT_TRUE(f.commit());
}

QByteArray SmallStore()
{
    return "[Installed Version]\nNembra_2=2.00.0001\n[Nembra_2\\Indicator]\nPosition=2\nLayerAlpha=60\n";
}

// A store other programs share: a large section of theirs around ours.
QByteArray LargeStore()
{
    QByteArray text = SmallStore();
    text += "[Another Program\\Cache]\n";
    for (int i = 0; i < 60000; ++i)
        text += "Entry" + QByteArray::number(i) + "=" + QByteArray(40, char('a' + i % 26)) + "\n";
    return text;
}

// Temporaries the save leaves in the store's folder (the lock's sidecar is not one).
int Temporaries(const InstalledProgram& app)
{
    const QFileInfo store(app.store());
    return int(QDir(store.path()).entryList({QStringLiteral(".") + store.fileName() + QStringLiteral(".tmp-*")},
                                           QDir::Files | QDir::Hidden).size());
}

// The file a whole run leaves when the store holds `start` at its end, and how long the end takes.
std::pair<QByteArray, qint64> FullRun(const QByteArray& start)
{
    InstalledProgram app;
    app.writeStore(start);
    app.start();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(app.terminate(SIGTERM), 0);
    return {ReadBytes(app.store()), t.nsecsElapsed() / 1000};
}

struct Case {
    const char* name;
    QByteArray store;
    bool otherWriter;
};

class KillDuringSave : public ::testing::TestWithParam<Case> {};

TEST_P(KillDuringSave, LeavesOneCompleteFile)
{
    const Case& c = GetParam();
    // What another writer puts in the file while the program is ending.
    const QByteArray edited = c.store + "[Another Program\\Late]\nWritten=during the save\n";
    const auto [saved, endMicros] = FullRun(c.store);
    ASSERT_NE(saved, c.store) << "the run changes nothing, so a kill cannot be told from a save";
    std::set<QByteArray> allowed{c.store, saved};
    if (c.otherWriter) {
        allowed.insert(edited);
        allowed.insert(FullRun(edited).first);
    }

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<qint64> moment(0, endMicros + endMicros / 4);
    int oldSeen = 0, newSeen = 0;
    InstalledProgram app; // one home for every round, so a left temporary meets the next save
    app.writeStore(c.store);
    for (int round = 0; round < Rounds(); ++round) {
        ReplaceFile(app.store(), c.store);
        app.start();
        const pid_t pid = pid_t(app.process.processId());
        const qint64 at = moment(random);
        ::kill(pid, SIGTERM);
        if (c.otherWriter) {
            std::this_thread::sleep_for(std::chrono::microseconds(at / 2));
            ReplaceFile(app.store(), edited);
            std::this_thread::sleep_for(std::chrono::microseconds(at - at / 2));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(at));
        }
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(app.process.waitForFinished(20000));

        const QByteArray now = ReadBytes(app.store());
        ASSERT_TRUE(allowed.count(now)) << c.name << ": round " << round << ", seed " << seed << ", kill at " << at
                                        << " us: the store is " << now.size() << " bytes, none of the complete files";
        oldSeen += now == c.store || now == edited;
        newSeen += now != c.store && now != edited;
        ASSERT_LE(Temporaries(app), 1) << "temporaries pile up, round " << round;
        for (const QString& log : app.logs(QString()))
            QFile::remove(app.bin + u'/' + log);
    }
    std::printf("%s: %d kills (seed %u, end takes %lld us): %d left the old file, %d the new one\n", c.name,
                Rounds(), seed, static_cast<long long>(endMicros), oldSeen, newSeen);
    // The next orderly save clears a temporary a kill left.
    ReplaceFile(app.store(), c.store);
    app.start();
    EXPECT_EQ(app.terminate(SIGTERM), 0);
    EXPECT_EQ(Temporaries(app), 0);
}

// What a kill during the save left goes when the program next starts, not only at its next save.
TEST(KilledSave, ItsTemporaryGoesAtTheNextStart)
{
    InstalledProgram app;
    app.writeStore(SmallStore());
    const QFileInfo store(app.store());
    const QString left = store.path() + QStringLiteral("/.") + store.fileName() + QStringLiteral(".tmp-Ab12Cd");
    ReplaceFile(left, SmallStore().left(20));
    app.start();
    EXPECT_TRUE(nembra::test::WaitFor([&] { return Temporaries(app) == 0; }, 5000));
    EXPECT_EQ(app.process.state(), QProcess::Running);
    EXPECT_EQ(app.terminate(SIGTERM), 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, KillDuringSave,
                         ::testing::Values(Case{"small", SmallStore(), false}, Case{"large", LargeStore(), false},
                                           Case{"small_with_other_writer", SmallStore(), true},
                                           Case{"large_with_other_writer", LargeStore(), true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
