/*
 * Drives the hotkey library from inside a host process: dlopen starts it, xdotool presses keys on
 * a private X display, and dlclose ends it. The fixture points the environment at that display, a
 * mock logind and a temporary folder; each test writes its slot table there before the load.
 * Effects are seen from outside, as recorder files, logind calls, window states or lines on
 * stderr. They are polled for with deadlines, because the library works on a thread of its own.
 * The last two tests call the table parser and the option splitter directly.
 */
#include "KeyWatcher.h"
#include "Launcher.h"
#include "MockLogind.h"
#include "StoredHotkeys.h"
#include "VirtualDisplay.h"

#include "platform/IniDocument.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <X11/XF86keysym.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using nembra::test::MockLogind;
using nembra::test::VirtualDisplay;

const std::string kLibrary = NEMBRA_LIBRARY_FOLDER "/libkeyhook.so";
const QString kRecorder = QStringLiteral(NEMBRA_RECORDER);

// Tests the condition about every 20 ms, and before the deadline, so it runs at least once even
// with a short limit. A condition with a side effect, such as a key press, repeats it on each
// round.
bool WaitFor(const std::function<bool()>& condition, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

QStringList Lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Text that ends in a newline splits into one piece too many: "one\n" gives "one" and an empty
    // string. The last piece is dropped for that reason, and with it a line that is not finished
    // yet. An empty file still gives one piece, so removeLast has something to remove.
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    lines.removeLast();
    return lines;
}

bool Mapped()
{
    // RTLD_NOLOAD yields a handle only if the library is already in the process. That handle
    // counts as one more reference, and without the dlclose a later unload would leave the library
    // mapped.
    void* dl = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl)
        ::dlclose(dl);
    return dl != nullptr;
}

int Threads()
{
    // The kernel lists one entry here per thread of this process, so threads started by the
    // library are counted too.
    return int(std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{}));
}

// What the process writes to stderr while it lives.
class StderrCapture {
public:
    explicit StderrCapture(const QString& path) : path_(path)
    {
        // The redirection works on descriptor 2 itself, so it catches the library's output
        // whichever way it writes. The duplicate keeps the real stderr for restore().
        saved_ = ::dup(2);
        // Truncating lets several captures use one path in turn, as the cases without a display
        // do, each starting from an empty file.
        const int fd = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        QFile f(path_);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void restore()
    {
        // Setting saved_ to -1 makes a second call do nothing, so a test may restore early and
        // leave the destructor to run as usual. text() still works afterwards, since it opens the
        // file by its path.
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
        }
    }

private:
    QString path_;
    int saved_ = -1;
};

// Another X client, to hold a key before the library or to show that it was given back.
class XClient {
public:
    explicit XClient(const QString& display) : c_(xcb_connect(display.toLocal8Bit().constData(), nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~XClient() { xcb_disconnect(c_); }
    bool grab(xcb_keysym_t keysym)
    {
        // A keysym can sit on several keycodes. The result is true only if there is at least one
        // and every grab succeeded; grabs that did succeed stay until the client disconnects.
        const std::vector<xcb_keycode_t> codes = keyhook::Keycodes(c_, keysym);
        bool ok = !codes.empty();
        for (const xcb_keycode_t k : codes) {
            // With XCB_MOD_MASK_ANY the grab covers every modifier combination, so it fails if
            // another client holds the key with any of them. The checked request waits for the
            // server's answer, so the outcome is known here.
            xcb_generic_error_t* e = xcb_request_check(
                c_, xcb_grab_key_checked(c_, 1, root_, XCB_MOD_MASK_ANY, k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            ok = ok && e == nullptr;
            // The caller owns an error returned by xcb; on success this frees a null pointer,
            // which is allowed.
            std::free(e);
        }
        return ok;
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
};

// One slot as it goes into the store. Its place in the vector becomes the number in the key, and
// slots left out of the vector get no keys, which leaves them to the library's defaults.
struct TableSlot {
    int keyMode;
    QString appPath;
    QString appOptions;
    int appMode = 5;
};

// The library on a display and a bus of its own, with the store in a temporary configuration folder.
class KeyhookOnDisplay : public ::testing::Test {
public:
    explicit KeyhookOnDisplay(bool windowManager = false) : display(windowManager) {}


protected:
    void SetUp() override
    {
        ASSERT_FALSE(display.name().isEmpty());
        ASSERT_FALSE(logind.address().isEmpty()) << logind.failure().toStdString();
        ASSERT_TRUE(logind.resumeAtOnce());
        // The library shares this process and its environment, so all of these have to be set
        // before load().
        qputenv("DISPLAY", display.name().toLocal8Bit());
        // If it stayed set from the developer's session, the library would meet the Wayland case,
        // where LoadsIdlesAndUnloads expects the hotkeys to be off.
        qunsetenv("WAYLAND_DISPLAY");
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", logind.address().toLocal8Bit());
        // Where a shell's "touch x" would land.
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        // If an earlier test had left the library mapped, dlopen would only add a reference and
        // not start it afresh.
        ASSERT_FALSE(Mapped());
    }
    void TearDown() override
    {
        // The library has to go while the display, the bus and the folder still exist; those
        // members are destroyed only after TearDown.
        unload();
        QDir::setCurrent(previous);
    }

    QString out(const char* name) const { return dir.filePath(QLatin1String(name)); }

    void writeStore(const std::vector<TableSlot>& slots)
    {
        nembra::IniDocument doc;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Holds the end of the key name: for i = 1 it is "1)", which makes "KeyMode(1)" below.
            const std::string n = std::to_string(i) + ")";
            doc.setValue("Nembra_2\\Hotkeys", "KeyMode(" + n, std::to_string(slots[i].keyMode));
            doc.setValue("Nembra_2\\Hotkeys", "AppPath(" + n, slots[i].appPath.toStdString());
            doc.setValue("Nembra_2\\Hotkeys", "AppOptions(" + n, slots[i].appOptions.toStdString());
            doc.setValue("Nembra_2\\Hotkeys", "AppMode(" + n, std::to_string(slots[i].appMode));
        }
        // Replaced by a rename, as the program's store does it.
        QSaveFile f(dir.filePath(QStringLiteral("Sorvel Components.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(doc.serialize()));
        ASSERT_TRUE(f.commit());
    }

    void load()
    {
        // RTLD_NOW makes a missing symbol fail here, with a message from dlerror, and not at the
        // first key press.
        handle = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
    }

    // The library grabs on its own thread a moment after loading: press until the key has an effect.
    bool pressUntil(const char* key, const std::function<bool()>& effect) const
    {
        // Each press gets 300 ms to show its effect before the next one, within 20 s overall. A
        // slow action can therefore run more than once, so a test that counts presses uses press()
        // for them.
        return WaitFor([&] { return press(key) && WaitFor(effect, 300); });
    }

    void unload()
    {
        // Accepts a null handle, so a test can unload by itself and TearDown can call this again.
        if (handle)
            ::dlclose(handle);
        handle = nullptr;
    }

    // The result speaks for xdotool, not for the library: a key that nobody has grabbed yet is
    // still pressed successfully.
    bool press(const char* key) const { return display.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)}); }

    VirtualDisplay display;
    MockLogind logind;
    QTemporaryDir dir;
    QString previous;
    void* handle = nullptr;
};

TEST_F(KeyhookOnDisplay, EachSlotRunsItsAction)
{
    // Slots 0 to 3 belong to XF86Sleep, XF86Launch1, XF86Launch2 and XF86Launch3. Mode 1 suspends,
    // 2 hibernates and 0 starts the program, whose first argument here is the file to write.
    writeStore({{1, {}, {}},
                {0, kRecorder, QStringLiteral("'%1' one").arg(out("p1"))},
                {2, {}, {}},
                {0, kRecorder, QStringLiteral("'%1' three").arg(out("p3"))}});
    load();

    // The first effect shows that the library is up, so the next keys are pressed just once.
    ASSERT_TRUE(pressUntil("XF86Launch1", [&] { return QFileInfo::exists(out("p1")); }));
    EXPECT_EQ(Lines(out("p1")), QStringList{QStringLiteral("one")});

    ASSERT_TRUE(press("XF86Launch3"));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(out("p3")); }));
    EXPECT_EQ(Lines(out("p3")), QStringList{QStringLiteral("three")});

    ASSERT_TRUE(press("XF86Sleep"));
    ASSERT_TRUE(WaitFor([&] { return logind.calls(QStringLiteral("Suspend")).size() == 1; }));
    // The false is logind's "interactive" argument: the user is not to be asked for authorisation.
    EXPECT_EQ(logind.calls(QStringLiteral("Suspend")).first(), QVariantList{false});

    // A press while logind still answers the last one is dropped: press until it is taken.
    ASSERT_TRUE(pressUntil("XF86Launch2", [&] { return logind.calls(QStringLiteral("Hibernate")).size() == 1; }));
    EXPECT_EQ(logind.calls(QStringLiteral("Hibernate")).first(), QVariantList{false});
    // The presses repeated for hibernation must not have caused a second suspend.
    EXPECT_EQ(logind.calls(QStringLiteral("Suspend")).size(), 1);
}

TEST_F(KeyhookOnDisplay, KeysWorkWithLockModifiersOn)
{
    writeStore({{2, {}, {}}, {0, kRecorder, QStringLiteral("'%1' locked").arg(out("p1"))}});
    load();
    // Num Lock and Caps Lock on, as a notebook user often has them.
    ASSERT_TRUE(press("Num_Lock"));
    ASSERT_TRUE(press("Caps_Lock"));
    ASSERT_TRUE(WaitFor([&] {
        // Shift is held on top of both locks. X matches a grab's modifiers exactly, so a grab for
        // the bare key alone would not fire here.
        return display.run(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("shift"), QStringLiteral("key"),
                                                       QStringLiteral("XF86Launch1"), QStringLiteral("keyup"), QStringLiteral("shift")})
            && WaitFor([&] { return QFileInfo::exists(out("p1")); }, 300);
    }));
    EXPECT_EQ(Lines(out("p1")), QStringList{QStringLiteral("locked")});
}

TEST_F(KeyhookOnDisplay, OptionsAreQuotedArgumentsAndNoShellRuns)
{
    writeStore({{2, {}, {}}, {0, kRecorder, QStringLiteral("'%1' \"a b\"; touch x $HOME `id` \\$ 'c \"d\"'").arg(out("args"))}});
    load();
    ASSERT_TRUE(pressUntil("XF86Launch1", [&] { return QFileInfo::exists(out("args")); }));
    // The first argument named the output file, and the recorder lists the rest. A quoted part
    // joins what touches it, so "a b"; becomes the single argument a b; and the escaped \$ becomes
    // a plain $, while $HOME and `id` stay as they are.
    EXPECT_EQ(Lines(out("args")), (QStringList{QStringLiteral("a b;"), QStringLiteral("touch"), QStringLiteral("x"),
                                               QStringLiteral("$HOME"), QStringLiteral("`id`"), QStringLiteral("$"),
                                               QStringLiteral("c \"d\"")}));
    EXPECT_FALSE(QFileInfo::exists(out("x")));
}

TEST_F(KeyhookOnDisplay, ChangedStoreIsReadAgain)
{
    writeStore({{2, {}, {}}, {0, kRecorder, QStringLiteral("'%1' before").arg(out("before"))}});
    load();
    ASSERT_TRUE(pressUntil("XF86Launch1", [&] { return QFileInfo::exists(out("before")); }));

    // The program saves at its exit; the library goes by what is stored now.
    ASSERT_TRUE(QFile::remove(out("before")));
    writeStore({{2, {}, {}}, {1, {}, {}}});
    ASSERT_TRUE(pressUntil("XF86Launch1", [&] { return !logind.calls(QStringLiteral("Suspend")).isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(out("before")));
}

TEST_F(KeyhookOnDisplay, UnloadGivesTheKeysBackAndEndsTheThread)
{
    writeStore({{2, {}, {}}, {0, kRecorder, QStringLiteral("'%1' held").arg(out("p1"))}});
    const int before = Threads();
    load();
    ASSERT_TRUE(pressUntil("XF86Launch1", [&] { return QFileInfo::exists(out("p1")); }));
    EXPECT_GT(Threads(), before);
    unload();
    EXPECT_FALSE(Mapped());
    // A thread that has ended can stay listed in /proc for a moment, so the count is polled.
    EXPECT_TRUE(WaitFor([&] { return Threads() == before; }));
    // X refuses a grab on a key that another client holds, so success on all four keys shows that
    // the library has released them.
    XClient other(display.name());
    for (const xcb_keysym_t key : {XF86XK_Sleep, XF86XK_Launch1, XF86XK_Launch2, XF86XK_Launch3})
        EXPECT_TRUE(other.grab(key));
}

// A logind that does not answer: the press times out by itself and says so, a press while one waits
// is dropped, and the unload goes while logind is still silent instead of waiting on it.
TEST_F(KeyhookOnDisplay, SilentLogindHoldsNeitherTheKeysNorTheUnload)
{
    const QString answered = out("answered");
    // The mock runs this text as Python: it sleeps 20 s, creates the file and only then answers.
    // The first request, its timeout and the unload must all fit into that time for the file to be
    // absent at the end.
    ASSERT_TRUE(logind.setMethod(QStringLiteral("CanSuspend"), {}, QStringLiteral("s"),
                                 QStringLiteral("__import__('time').sleep(20); open('%1', 'a').close(); ret = 'yes'").arg(answered)));
    writeStore({{1, {}, {}}, {0, kRecorder, QStringLiteral("'%1' ready").arg(out("p1"))}});
    StderrCapture err(out("stderr"));
    load();
    // Readiness is tested with XF86Launch1, since repeated presses of XF86Sleep would send
    // requests of their own and upset the count of dropped presses.
    ASSERT_TRUE(pressUntil("XF86Launch1", [&] { return QFileInfo::exists(out("p1")); }));
    ASSERT_TRUE(press("XF86Sleep"));
    // The first press is still waiting for its answer, so this is the one press that gets dropped.
    ASSERT_TRUE(press("XF86Sleep"));
    EXPECT_TRUE(WaitFor([&] { return err.text().contains(QStringLiteral("CanSuspend timed out; no standby")); }));
    EXPECT_EQ(err.text().count(QStringLiteral("this press is dropped")), 1) << err.text().toStdString();
    // Silence must be reported as a timeout and not as a refusal by logind.
    EXPECT_FALSE(err.text().contains(QStringLiteral("does not allow")));
    // Another request on its way, then the unload.
    ASSERT_TRUE(QFile::remove(out("p1")));
    ASSERT_TRUE(press("XF86Sleep"));
    // Pressed after XF86Sleep, so its file shows that the library has got past that press and the
    // unload meets a request under way.
    ASSERT_TRUE(press("XF86Launch1"));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(out("p1")); })) << err.text().toStdString();
    unload();
    EXPECT_FALSE(Mapped());
    EXPECT_FALSE(QFileInfo::exists(answered)) << "the unload waited for logind";
}

TEST_F(KeyhookOnDisplay, KeyHeldByAnotherClientIsSkipped)
{
    writeStore({{2, {}, {}}, {0, kRecorder, QStringLiteral("'%1' free").arg(out("p1"))}});
    XClient other(display.name());
    // Taken before the load, so the library finds the key already held when it tries its own grab.
    ASSERT_TRUE(other.grab(XF86XK_Launch3));
    StderrCapture err(dir.filePath(QStringLiteral("stderr")));
    load();
    // The others still work.
    ASSERT_TRUE(pressUntil("XF86Launch1", [&] { return QFileInfo::exists(out("p1")); }));
    err.restore();
    EXPECT_TRUE(err.text().contains(QLatin1String("XF86Launch3 (keycode"))) << err.text().toStdString();
    EXPECT_TRUE(err.text().contains(QLatin1String("grabbed by another client")));
    EXPECT_FALSE(err.text().contains(QLatin1String("XF86Launch1 (keycode")));
}

// One window mode and what xprop should show for it. Both lists are matched as substrings of the
// printed property, not as whole atoms.
struct ModeCase {
    const char* name;
    int appMode;
    QStringList states;   // expected in _NET_WM_STATE
    QStringList notStates;
};

// With a window manager, the started program's window takes the slot's window mode.
class KeyhookWindowModes : public KeyhookOnDisplay, public ::testing::WithParamInterface<ModeCase> {
public:
    // The true asks for a window manager, which is what maintains _NET_WM_STATE. The changed
    // ASAN_OPTIONS reaches the started program through the environment it inherits.
    KeyhookWindowModes() : KeyhookOnDisplay(true)
    {
        // The started window is a Qt program on X: xkbcommon-x11 hands strndup a buffer without a
        // terminating NUL, which is legal but trips the sanitizer's strict string check.
        if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
            qputenv("ASAN_OPTIONS", qgetenv("ASAN_OPTIONS") + ":strict_string_checks=0");
    }

protected:

    // The started program's process id, once it has written it.
    QString startedPid()
    {
        QFile pidFile(out("pid"));
        return pidFile.open(QIODevice::ReadOnly) ? QString::fromLatin1(pidFile.readAll()) : QString();
    }
    // Waits for the window of `pid` to hold every state; its window id and _NET_WM_STATE.
    bool settles(const QString& pid, const QStringList& states, QString& id, QString& state)
    {
        // id and state are refreshed on each round, so after a timeout the caller can print what
        // was seen last.
        return WaitFor([&] {
            // The search can print several window ids, one per line, and the first is taken. No
            // output means that the window does not exist yet.
            id = display.output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"), pid}).section(u'\n', 0, 0);
            if (id.isEmpty())
                return false;
            state = display.output(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
            for (const QString& s : states)
                if (!state.contains(s))
                    return false;
            return true;
        });
    }
    // Ends the started program when the scope closes, which includes the early return of a failed
    // ASSERT.
    struct Ender {
        QString pid;
        ~Ender() { ::kill(pid.toInt(), SIGTERM); }
    };
};

TEST_P(KeyhookWindowModes, StartedWindowTakesTheMode)
{
    const ModeCase& c = GetParam();
    // The test program writes its process id to the file named in its options, and that id leads
    // to its window.
    writeStore({{2, {}, {}}, {0, QStringLiteral(NEMBRA_SHOW_WINDOW), QStringLiteral("'%1'").arg(out("pid")), c.appMode}});
    load();
    ASSERT_TRUE(pressUntil("XF86Launch1", [&] { return QFileInfo::exists(out("pid")); }));
    const Ender ender{startedPid()};
    QString id;
    QString state;
    ASSERT_TRUE(settles(ender.pid, c.states, id, state)) << state.toStdString();
    for (const QString& s : c.notStates)
        EXPECT_FALSE(state.contains(s)) << state.toStdString();
}

// The same key again within the wait for windows, after the first program ended: X hands the new
// window the id the closed one had, and it still takes its mode.
TEST_P(KeyhookWindowModes, SecondStartSoonAfterTakesTheModeToo)
{
    const ModeCase& c = GetParam();
    writeStore({{2, {}, {}}, {0, QStringLiteral(NEMBRA_SHOW_WINDOW), QStringLiteral("'%1'").arg(out("pid")), c.appMode}});
    load();
    QString firstId;
    {
        ASSERT_TRUE(pressUntil("XF86Launch1", [&] { return QFileInfo::exists(out("pid")); }));
        // Its destructor runs at the closing brace, so the first program is told to end before the
        // key is pressed again.
        const Ender first{startedPid()};
        QString state;
        ASSERT_TRUE(settles(first.pid, c.states, firstId, state)) << state.toStdString();
    }
    // The signal only asks the program to end, so the test waits until no window of that name is
    // visible.
    ASSERT_TRUE(WaitFor([&] {
        return display.output(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--name"), QStringLiteral("keyhook test window")})
            .trimmed()
            .isEmpty();
    })) << "the first window did not go";
    // The file from the first start would otherwise satisfy the wait below at once and give the
    // old process id.
    ASSERT_TRUE(QFile::remove(out("pid")));
    ASSERT_TRUE(press("XF86Launch1"));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(out("pid")); }));
    const Ender second{startedPid()};
    QString id;
    QString state;
    // Both window ids are printed, so a failure shows whether the id was in fact used again.
    EXPECT_TRUE(settles(second.pid, c.states, id, state)) << "window " << id.toStdString() << " (the first was "
                                                         << firstId.toStdString() << "): " << state.toStdString();
    for (const QString& s : c.notStates)
        EXPECT_FALSE(state.contains(s)) << state.toStdString();
}

// For "Shown", the text _NET_WM_STATE(ATOM) matches once the property exists, even with no atoms
// in it, so the wait ends as soon as the window manager has set it.
INSTANTIATE_TEST_SUITE_P(
    Modes, KeyhookWindowModes,
    ::testing::Values(
        ModeCase{"Maximised", 3, {QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"), QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")},
                 {QStringLiteral("_NET_WM_STATE_HIDDEN")}},
        ModeCase{"Minimised", 2, {QStringLiteral("_NET_WM_STATE_HIDDEN")}, {QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")}},
        ModeCase{"MinimisedNotActive", 6, {QStringLiteral("_NET_WM_STATE_HIDDEN")}, {}},
        ModeCase{"Hidden", 0, {QStringLiteral("_NET_WM_STATE_HIDDEN"), QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")}, {}},
        ModeCase{"Shown", 5, {QStringLiteral("_NET_WM_STATE(ATOM)")},
                 {QStringLiteral("_NET_WM_STATE_HIDDEN"), QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyhookWithoutDisplay, LoadsIdlesAndUnloads)
{
    struct {
        const char* name;
        const char* display;
        const char* wayland;
    } cases[] = {{"no display", nullptr, nullptr}, {"wayland", ":0", "wayland-0"}, {"unreachable display", ":9999", nullptr}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These changes last for the whole process; the fixture's SetUp sets both variables anew
        // for its own tests.
        c.display ? qputenv("DISPLAY", c.display) : qunsetenv("DISPLAY");
        c.wayland ? qputenv("WAYLAND_DISPLAY", c.wayland) : qunsetenv("WAYLAND_DISPLAY");
        const int before = Threads();
        StderrCapture err(dir.filePath(QStringLiteral("stderr")));
        void* h = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(h, nullptr);
        ::dlclose(h);
        // The capture ends right after dlclose, so the notice has to be written by the time the
        // unload returns, although the library had no time to settle.
        err.restore();
        EXPECT_FALSE(Mapped());
        EXPECT_TRUE(WaitFor([&] { return Threads() == before; }));
        EXPECT_TRUE(err.text().contains(QLatin1String("hotkeys are off"))) << err.text().toStdString();
    }
}

TEST(KeyhookTable, ReadsTheProgramsKeysWithItsDefaults)
{
    // Each row names the one slot to look at. Section names match in any case, and a quoted value
    // keeps its outer spaces while \" inside it becomes a plain quote.
    struct {
        const char* name;
        const char* store;
        int slot;
        int keyMode;
        int appMode;
        const char* appPath;
        const char* appOptions;
    } cases[] = {
        {"empty store: slot 0 hibernates", "", 0, 2, 5, "", ""},
        {"empty store: others run a program", "", 3, 0, 5, "", ""},
        {"-1 is the default", "[Nembra_2\\Hotkeys]\nKeyMode(0)=-1\nKeyMode(1)=-1\n", 1, 0, 5, "", ""},
        {"stored values", "[nembra_2\\hotkeys]\nKeyMode(2)=1\nAppMode(2)=3\nAppPath(2)=/usr/bin/xterm\nAppOptions(2)=-e top\n", 2, 1, 3,
         "/usr/bin/xterm", "-e top"},
        {"quoted value", "[Nembra_2\\Hotkeys]\nKeyMode(1)=0\nAppOptions(1)=\" -x \\\"a\\\" \"\n", 1, 0, 5, "", " -x \"a\" "},
        {"not a number idles the slot", "[Nembra_2\\Hotkeys]\nKeyMode(1)=abc\n", 1, -2, 5, "", ""},
        {"other sections ignored", "[Nembra_2\\General]\nKeyMode(0)=1\n", 0, 2, 5, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const keyhook::Table t = keyhook::ParseTable(c.store);
        const keyhook::Slot& s = t[std::size_t(c.slot)];
        EXPECT_EQ(s.keyMode, c.keyMode);
        // -2 marks a slot whose mode was not a number. It does nothing when its key is pressed, so
        // its appMode is not compared.
        if (s.keyMode != -2) {
            EXPECT_EQ(s.appMode, c.appMode);
        }
        EXPECT_EQ(s.appPath, c.appPath);
        EXPECT_EQ(s.appOptions, c.appOptions);
    }
}

TEST(KeyhookOptions, SplitLikeAShellWithoutOne)
{
    // Blank text is a valid split into no arguments, while an unclosed quote fails. In the fifth
    // row, an escaped quote stays inside its argument and an escaped space joins "back slash" into
    // one.
    struct {
        const char* options;
        bool ok;
        std::vector<std::string> arguments;
    } cases[] = {
        {"", true, {}},
        {"   ", true, {}},
        {"-a -b", true, {"-a", "-b"}},
        {"\"a b\"; touch x", true, {"a b;", "touch", "x"}},
        {"'single $HOME' \"double\\\"q\" back\\ slash", true, {"single $HOME", "double\"q", "back slash"}},
        {"$(rm -rf x) | cat > y &", true, {"$(rm", "-rf", "x)", "|", "cat", ">", "y", "&"}},
        {"\"unclosed", false, {}},
        // '#' is a character wherever it stands, never the start of a comment.
        {"--color #ff0000", true, {"--color", "#ff0000"}},
        {"#only", true, {"#only"}},
        {"a#b '#q' \"#d\" \\#e", true, {"a#b", "#q", "#d", "#e"}},
        {"# x", true, {"#", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::vector<std::string> args;
        EXPECT_EQ(keyhook::SplitOptions(c.options, args), c.ok);
        // After a failed split the contents of args are left unchecked, so callers should not
        // count on them.
        if (c.ok) {
            EXPECT_EQ(args, c.arguments);
        }
    }
    // A program whose options cannot be split is not started at all.
    EXPECT_EQ(keyhook::StartProgram("/bin/true", "\"unclosed"), -1);
    // Empty options split without trouble, so this -1 comes from the start itself: a program that
    // cannot be run is reported to the caller.
    EXPECT_EQ(keyhook::StartProgram("/nonexistent/program", ""), -1);
}

} // namespace
