#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <set>
#include <sys/types.h>
#include <vector>

namespace keyhook {

// What the window manager is asked to do with a started program's first windows.
enum class WindowRequest { None, Iconify, Hide, Maximize };
WindowRequest RequestFor(int appMode);

// Applies a slot's window mode to the windows a started program maps: the window manager lists
// them in _NET_CLIENT_LIST, and _NET_WM_PID ties them to the process we started. A window counts
// once per started process, by its process id, never by a list of ids seen before: X gives a new
// window the id of one just closed. X lets one
// client ask the window manager to iconify or maximize another's window, so those modes are
// honoured; activation and "restore" belong to the window manager and the program.
class WindowModes {
public:
    WindowModes(xcb_connection_t* c, xcb_window_t root);

    void expect(pid_t pid, int appMode);
    bool pending() const { return !expected_.empty() || !applied_.empty(); }
    void propertyChanged(const xcb_property_notify_event_t* event);
    // Stops waiting for programs that never showed a window of their own.
    void expire();
    void release();

private:
    struct Expected {
        pid_t pid;
        WindowRequest request;
        std::chrono::steady_clock::time_point until;
        std::set<xcb_window_t> handled; // its windows that have had the request, while they are listed
    };
    struct Applied {
        xcb_window_t window;
        WindowRequest request;
        std::chrono::steady_clock::time_point until;
    };
    std::vector<xcb_window_t> clients();
    void apply(xcb_window_t window, WindowRequest request);
    void request(xcb_window_t window, WindowRequest request);
    bool holds(xcb_window_t window, WindowRequest request);
    void sendState(xcb_window_t window, xcb_atom_t first, xcb_atom_t second);

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t clientList_ = XCB_NONE;
    xcb_atom_t wmPid_ = XCB_NONE;
    xcb_atom_t wmState_ = XCB_NONE;
    xcb_atom_t changeState_ = XCB_NONE;
    xcb_atom_t maxVert_ = XCB_NONE;
    xcb_atom_t maxHorz_ = XCB_NONE;
    xcb_atom_t skipTaskbar_ = XCB_NONE;
    xcb_atom_t skipPager_ = XCB_NONE;
    xcb_atom_t hidden_ = XCB_NONE;
    xcb_atom_t wmStateIcccm_ = XCB_NONE;
    std::vector<Expected> expected_;
    std::vector<Applied> applied_;
};

} // namespace keyhook
