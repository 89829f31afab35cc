/*
 * Runs a thread that grabs the four hotkeys on an X display and turns each press into a program
 * start or a sleep request, as the stored table says. The X connection, grabs, table and folder
 * watch are locals of run(), so they need no lock; the destructor reaches the thread through
 * stopFd_ alone. Each round drains the X events, advances the timed work, flushes, and then sleeps
 * in poll. A slot number ties a keysym to its name, its grabs and its table entry.
 */
#include "KeyWatcher.h"

#include "SleepKey.h"
#include "WindowModes.h"

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <X11/XF86keysym.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace keyhook {

namespace {

// The position is the slot number, so this order must match KeyNames() and the stored table.
constexpr std::array<xcb_keysym_t, 4> kKeysyms = {XF86XK_Sleep, XF86XK_Launch1, XF86XK_Launch2, XF86XK_Launch3};

// A keysym may sit on several keycodes, so several grabs can share one slot.
struct Grab {
    xcb_keycode_t code;
    int slot;
};

// Grabs every keycode of the four keysyms on the root window, whatever the modifiers (Num Lock,
// Caps Lock and the rest), so the keys work in any state. A key another client holds is skipped.
std::vector<Grab> GrabKeys(xcb_connection_t* c, xcb_window_t root)
{
    std::vector<Grab> grabs;
    for (int slot = 0; slot < int(kKeysyms.size()); ++slot) {
        const std::vector<xcb_keycode_t> codes = Keycodes(c, kKeysyms[std::size_t(slot)]);
        const std::string& name = KeyWatcher::KeyNames()[std::size_t(slot)];
        if (codes.empty()) {
            std::fprintf(stderr, "keyhook: %s is not on this keyboard; skipped\n", name.c_str());
            continue;
        }
        for (const xcb_keycode_t* code = codes.data(); code != codes.data() + codes.size(); ++code) {
            // The checked request waits for the server's answer, so a refusal is known here and
            // not later as an error in the event loop. The error belongs to the caller and is
            // freed.
            xcb_generic_error_t* error = xcb_request_check(
                c, xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_ANY, *code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (error) {
                std::fprintf(stderr, "keyhook: %s (keycode %u) is grabbed by another client; skipped\n", name.c_str(), *code);
                std::free(error);
                continue;
            }
            // Just the grabs that succeeded are kept, so UngrabKeys releases nothing else.
            grabs.push_back(Grab{*code, slot});
        }
    }
    return grabs;
}

void UngrabKeys(xcb_connection_t* c, xcb_window_t root, std::vector<Grab>& grabs)
{
    for (const Grab& g : grabs)
        xcb_ungrab_key(c, g.code, root, XCB_MOD_MASK_ANY);
    grabs.clear();
    // The releases are only queued until this flush sends them.
    xcb_flush(c);
}

} // namespace

std::vector<xcb_keycode_t> Keycodes(xcb_connection_t* c, xcb_keysym_t keysym)
{
    std::vector<xcb_keycode_t> codes;
    const xcb_setup_t* setup = xcb_get_setup(c);
    // X keycodes run from 8 to 255, so the count is at most 248 and fits the uint8_t below.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    // Without a reply the list is empty, which GrabKeys treats as a key the keyboard lacks.
    if (!reply)
        return codes;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    // The keysyms lie in one flat array, perCode to a keycode: with a minimum of 8 and 7 columns,
    // i = 2 covers entries 14 to 20 and stands for keycode 10. The break adds a keycode once even
    // if the keysym is in two of its columns.
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < perCode; ++j)
            if (syms[i * perCode + j] == keysym) {
                codes.push_back(xcb_keycode_t(setup->min_keycode + i));
                break;
            }
    std::free(reply);
    return codes;
}

const std::vector<std::string>& KeyWatcher::KeyNames()
{
    static const std::vector<std::string> names = {"XF86Sleep", "XF86Launch1", "XF86Launch2", "XF86Launch3"};
    return names;
}

KeyWatcher::KeyWatcher(std::string display, std::string storeFolder, std::string storeFile, Actions actions)
    : display_(std::move(display)), folder_(std::move(storeFolder)), file_(std::move(storeFile)), actions_(std::move(actions))
{
    // The descriptor must exist before the thread starts, since run() polls it.
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

KeyWatcher::~KeyWatcher()
{
    const uint64_t one = 1;
    // run() never reads the counter, so the descriptor stays readable and the stop is seen even if
    // it is written before the thread reaches poll.
    if (::write(stopFd_, &one, sizeof one) < 0)
        std::perror("keyhook: stop");
    // The thread polls stopFd_ until it ends, so the join comes before the close.
    if (thread_.joinable())
        thread_.join();
    ::close(stopFd_);
}

void KeyWatcher::run()
{
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    // xcb_connect returns an object even on failure, and that too has to be disconnected.
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "keyhook: cannot open display %s; hotkeys are off\n", display_.c_str());
        xcb_disconnect(c);
        return;
    }
    // This is the root of the display's first screen; a screen number in the display name is not
    // used.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    WindowModes modes(c, root);
    SleepKey sleepKey;

    Table table = ReadTable(folder_ + '/' + file_);
    std::vector<Grab> grabs = GrabKeys(c, root);
    xcb_flush(c);

    // The store is replaced by a rename, so the folder is watched, not the file.
    const int inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    int watch = -1;
    // Does nothing while a watch is held, so it can be called again until the folder exists.
    const auto addWatch = [&] {
        if (watch < 0 && inotify >= 0)
            watch = ::inotify_add_watch(inotify, folder_.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CREATE);
        return watch >= 0;
    };
    addWatch();

    for (;;) {
        // Events may already wait in the connection's buffer, read along with a reply.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit only marks events sent with SendEvent; the rest is the event type.
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                for (const Grab& g : grabs) {
                    if (g.code != key->detail)
                        continue;
                    const Slot& slot = table[std::size_t(g.slot)];
                    // Mode 0 starts the slot's program if it has a path, 1 asks for standby and 2
                    // for hibernation. Any other value, such as the -2 of an unreadable slot, does
                    // nothing.
                    if (slot.keyMode == 0 && !slot.appPath.empty() && actions_.start) {
                        const pid_t pid = actions_.start(slot.appPath, slot.appOptions);
                        if (pid > 0)
                            modes.expect(pid, slot.appMode);
                    } else if (slot.keyMode == 1 || slot.keyMode == 2) {
                        sleepKey.press(slot.keyMode == 1);
                    }
                    // One press acts once: if two slots share a keycode, the lower slot wins.
                    break;
                }
            } else if (type == XCB_MAPPING_NOTIFY) {
                // A new keyboard map moves the keys: grab them where they are now.
                UngrabKeys(c, root, grabs);
                grabs = GrabKeys(c, root);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                modes.propertyChanged(reinterpret_cast<const xcb_property_notify_event_t*>(event));
            }
            std::free(event);
        }
        modes.expire();
        sleepKey.advance();
        xcb_flush(c);
        // xcb_poll_for_event returns null for a broken connection as well as for an empty queue,
        // so the two are told apart here.
        if (xcb_connection_has_error(c)) {
            std::fprintf(stderr, "keyhook: the display connection broke; hotkeys are off\n");
            break;
        }

        // poll ignores a negative descriptor, so without inotify the loop still runs on the other
        // two.
        std::array<pollfd, 3> fds{pollfd{stopFd_, POLLIN, 0}, pollfd{xcb_get_file_descriptor(c), POLLIN, 0},
                                  pollfd{inotify, POLLIN, 0}};
        // Without a watch (the folder is not there yet) look again now and then.
        // A reply from logind comes on D-Bus's own thread: look for it often while one is due.
        const int timeout = sleepKey.busy() ? 20 : watch < 0 ? 1000 : modes.pending() ? 500 : -1;
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        // The store may have been written before the new watch began, and no event would tell of
        // that, so it is read at once.
        if (watch < 0 && addWatch())
            table = ReadTable(folder_ + '/' + file_);

        if (fds[2].revents & POLLIN) {
            alignas(inotify_event) char buffer[4096];
            bool changed = false;
            ssize_t n;
            // The descriptor is non-blocking, so the read fails once the queue is empty and ends
            // the loop. However many events name the store, it is reread once.
            while ((n = ::read(inotify, buffer, sizeof buffer)) > 0) {
                for (char* p = buffer; p < buffer + n;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(p);
                    // An event about the folder itself carries no name and has len 0.
                    if (e->len && file_ == e->name)
                        changed = true;
                    // The watch is gone with the folder; -1 makes the loop try to add it again.
                    if (e->mask & (IN_IGNORED | IN_DELETE_SELF))
                        watch = -1;
                    // Records vary in size: the header is followed by len bytes of padded name.
                    p += sizeof(inotify_event) + e->len;
                }
            }
            if (changed)
                table = ReadTable(folder_ + '/' + file_);
        }

    }

    if (!xcb_connection_has_error(c)) {
        UngrabKeys(c, root, grabs);
        // A round trip: the keys are free for others by the time the release returns.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    if (inotify >= 0)
        ::close(inotify);
    // modes was built on this connection, so its release comes before the disconnect.
    modes.release();
    xcb_disconnect(c);
}

} // namespace keyhook
