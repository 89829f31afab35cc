/*
 * Exercises ReadableFds, which calls a callback while its descriptor is readable, by running the
 * Qt event loop over socket pairs and one regular file. A test registers callbacks, writes bytes
 * to make a descriptor ready, spins the loop for a fixed time and counts the calls. The counts
 * show level-triggered behaviour, and that a removal takes effect even from inside a callback.
 */
#include "platform/linux/ReadableFds.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace nembra {
namespace {

// A connected pair: writing to `in` makes `out` readable.
struct Pair {
    int out = -1;
    int in = -1;
    Pair()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        out = fds[0];
        in = fds[1];
    }
    ~Pair()
    {
        ::close(out);
        ::close(in);
    }
    void send(const char* bytes) const { EXPECT_GT(::write(in, bytes, std::strlen(bytes)), 0); }
    // The sockets are non-blocking, so the loop ends when read fails for want of data; on a
    // blocking socket it would hang.
    int drain() const
    {
        char buffer[64];
        int got = 0;
        for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;)
            got += int(n);
        return got;
    }
};

// Runs the full time and does not stop early, as several tests must show that no further call
// comes.
void Spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(ReadableFds, CallsOnlyTheReadyOneAndAgainWhileItStaysReady)
{
    ReadableFds fds;
    Pair a, b;
    int calledA = 0;
    int calledB = 0;
    bool drain = false;
    fds.add(a.out, [&] {
        ++calledA;
        if (drain)
            a.drain();
    });
    fds.add(b.out, [&] { ++calledB; });
    Spin(30);
    EXPECT_EQ(calledA, 0);

    a.send("x");
    Spin(30);
    EXPECT_GE(calledA, 2); // level: not drained, so called on every wake
    EXPECT_EQ(calledB, 0);

    drain = true;
    Spin(30);
    // The byte is gone by now, so the count must stand still through another spin.
    const int drained = calledA;
    Spin(30);
    EXPECT_EQ(calledA, drained);
    EXPECT_EQ(calledB, 0);
}

TEST(ReadableFds, ARemovedOneIsNotCalledEvenWhenReadyInTheSameBatch)
{
    ReadableFds fds;
    Pair a, b;
    std::vector<char> order;
    // Whichever of the two is served first removes the other.
    fds.add(a.out, [&] {
        order.push_back('a');
        a.drain();
        fds.remove(b.out);
    });
    fds.add(b.out, [&] {
        order.push_back('b');
        b.drain();
        fds.remove(a.out);
    });
    a.send("x");
    b.send("y");
    Spin(50);
    ASSERT_EQ(order.size(), 1u);

    // Removed and added again, it is served again; removing twice or an unknown one is harmless.
    const int again = order[0] == 'a' ? b.out : a.out;
    fds.remove(again);
    fds.remove(12345);
    int called = 0;
    // The descriptor removed in the first round never ran its callback, so its byte is still
    // unread and no new send is needed. It drains this time, hence exactly one call.
    fds.add(again, [&] {
        ++called;
        (again == a.out ? a : b).drain();
    });
    Spin(30);
    EXPECT_EQ(called, 1);
}

TEST(ReadableFds, ACallbackMayRemoveItself)
{
    ReadableFds fds;
    Pair a;
    int called = 0;
    // Nothing drains the byte, so a count of one can come only from the removal.
    fds.add(a.out, [&] {
        ++called;
        fds.remove(a.out);
    });
    a.send("x");
    Spin(30);
    EXPECT_EQ(called, 1);
}

TEST(ReadableFds, ADescriptorEpollCannotTakeGetsANotifierOfItsOwn)
{
    // A regular file: epoll refuses it, a notifier reports it readable at once.
    char name[] = "/tmp/nembra-readable-XXXXXX";
    // mkstemp writes the final name into the array, which is why it is not a string constant.
    const int file = ::mkstemp(name);
    ASSERT_GE(file, 0);
    ::unlink(name);
    ReadableFds fds;
    int called = 0;
    // A regular file stays readable for good; the removal is what ends the calls.
    fds.add(file, [&] {
        if (++called == 1)
            fds.remove(file);
    });
    Spin(30);
    EXPECT_EQ(called, 1);
    ::close(file);
}

TEST(ReadableFds, TheSharedOneIsTheApplications)
{
    ReadableFds* shared = ReadableFds::shared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, ReadableFds::shared());
    // As a child of the application object, the shared instance is deleted with it and not by its
    // users.
    EXPECT_EQ(shared->parent(), QCoreApplication::instance());
}

} // namespace
} // namespace nembra
