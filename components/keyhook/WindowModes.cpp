/*
 * Watches the window manager's client list to find windows that belong to programs just started,
 * and asks the window manager to iconify, hide or maximize them. expect() records a process id
 * with its request; propertyChanged() matches newly listed windows to it and hands each to
 * apply(), which sends the request and remembers the window. Later state changes on that window
 * come back through propertyChanged(), which repeats the request while holds() says it was lost.
 * Deadlines are acted on only in expire(), so until it or release() runs, entries keep matching
 * and pending() stays true.
 */
#include "WindowModes.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace keyhook {

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    // The 0 is only_if_exists, so a name the server does not know yet is created. Waiting for the
    // reply costs a round trip per call.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Counted from expect(). An entry is not dropped at its first match, so further windows of the
// same process within this time get the request too.
constexpr auto kWaitForWindows = std::chrono::seconds(30);
// A program that activates its new window right after mapping it makes the window manager undo an
// early iconify; for this long the request is repeated when the window's state loses it.
constexpr auto kHoldRequest = std::chrono::seconds(3);

} // namespace

// Only modes 0, 2, 3 and 6 lead to a request; a slot's default of 5 gives None, for which expect()
// records nothing.
WindowRequest RequestFor(int appMode)
{
    switch (appMode) {
    case 0: return WindowRequest::Hide;     // hidden: iconified and kept off the task bar
    case 2:                                 // minimised
    case 6: return WindowRequest::Iconify;  // minimised, not active
    case 3: return WindowRequest::Maximize; // maximised
    default: return WindowRequest::None;    // normal, shown, not active, current, restored, default
    }
}

WindowModes::WindowModes(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root)
{
    clientList_ = Atom(c, "_NET_CLIENT_LIST");
    wmPid_ = Atom(c, "_NET_WM_PID");
    wmState_ = Atom(c, "_NET_WM_STATE");
    changeState_ = Atom(c, "WM_CHANGE_STATE");
    maxVert_ = Atom(c, "_NET_WM_STATE_MAXIMIZED_VERT");
    maxHorz_ = Atom(c, "_NET_WM_STATE_MAXIMIZED_HORZ");
    skipTaskbar_ = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    skipPager_ = Atom(c, "_NET_WM_STATE_SKIP_PAGER");
    hidden_ = Atom(c, "_NET_WM_STATE_HIDDEN");
    wmStateIcccm_ = Atom(c, "WM_STATE");
    // Our own interest in the root's properties; other clients' masks are their own.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // This replaces the mask this connection had on the root, so other root events wanted on the
    // same connection must be added here.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
}

std::vector<xcb_window_t> WindowModes::clients()
{
    std::vector<xcb_window_t> out;
    // The 4096 counts 32-bit units, so at most 4096 windows are read. The value length is in
    // bytes: 12 bytes make 3 windows. A missing property has format 0 and gives an empty list.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, clientList_, XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        out.assign(windows, windows + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
}

void WindowModes::expect(pid_t pid, int appMode)
{
    const WindowRequest request = RequestFor(appMode);
    if (request == WindowRequest::None)
        return;
    expected_.push_back(Expected{pid, request, std::chrono::steady_clock::now() + kWaitForWindows, {}});
}

void WindowModes::propertyChanged(const xcb_property_notify_event_t* event)
{
    if (event->window != root_) {
        // Iconifying shows in both properties, so a change of either triggers the check, though
        // holds() reads only _NET_WM_STATE.
        if (event->atom != wmState_ && event->atom != wmStateIcccm_)
            return;
        for (const Applied& a : applied_)
            if (a.window == event->window && !holds(a.window, a.request))
                request(a.window, a.request);
        return;
    }
    if (expected_.empty() || event->atom != clientList_)
        return;
    const std::vector<xcb_window_t> listed = clients();
    const std::set<xcb_window_t> present(listed.begin(), listed.end());
    // A window gone from the list is forgotten, so its id given to a new window counts anew.
    for (Expected& e : expected_)
        std::erase_if(e.handled, [&](xcb_window_t w) { return !present.count(w); });
    // Every listed window's process asked at once: one round trip for the whole list.
    std::vector<xcb_get_property_cookie_t> cookies;
    cookies.reserve(listed.size());
    for (const xcb_window_t w : listed)
        cookies.push_back(xcb_get_property(c_, 0, w, wmPid_, XCB_ATOM_CARDINAL, 0, 1));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // A window closed since the list was read yields a null reply and is skipped.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c_, cookies[i], nullptr);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
            // insert().second is true only the first time, so a window still listed at the next
            // change is not asked again.
            const pid_t pid = pid_t(*static_cast<const uint32_t*>(xcb_get_property_value(reply)));
            for (Expected& e : expected_)
                if (e.pid == pid && e.handled.insert(listed[i]).second)
                    apply(listed[i], e.request);
        }
        std::free(reply);
    }
}

void WindowModes::sendState(xcb_window_t window, xcb_atom_t first, xcb_atom_t second)
{
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = window;
    m.type = wmState_;
    m.data.data32[0] = 1; // add
    m.data.data32[1] = first;
    m.data.data32[2] = second;
    m.data.data32[3] = 1; // from a normal application
    // A window manager selects these masks on the root, which is how a message about another
    // client's window reaches it.
    xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&m));
}

// Hide needs both the hidden and the skip-taskbar state, Iconify only the hidden one, Maximize
// both directions. An unreadable state counts as lost.
bool WindowModes::holds(xcb_window_t window, WindowRequest request)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, wmState_, XCB_ATOM_ATOM, 0, 64), nullptr);
    std::set<xcb_atom_t> states;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        states.insert(atoms, atoms + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    if (request == WindowRequest::Maximize)
        return states.count(maxVert_) && states.count(maxHorz_);
    return states.count(hidden_) && (request != WindowRequest::Hide || states.count(skipTaskbar_));
}

void WindowModes::apply(xcb_window_t window, WindowRequest request)
{
    // Our own interest in the window's state, to see the window manager undo the request.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the request goes out, so the window manager's reaction to it is not missed.
    xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
    applied_.push_back(Applied{window, request, std::chrono::steady_clock::now() + kHoldRequest});
    // The parameter hides the method of the same name, hence this->.
    this->request(window, request);
}

void WindowModes::request(xcb_window_t window, WindowRequest request)
{
    if (request == WindowRequest::Maximize) {
        sendState(window, maxVert_, maxHorz_);
    } else {
        if (request == WindowRequest::Hide)
            sendState(window, skipTaskbar_, skipPager_);
        xcb_client_message_event_t m{};
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = window;
        m.type = changeState_;
        m.data.data32[0] = 3; // IconicState
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&m));
    }
    // xcb buffers requests; without the flush they could sit unsent while the program waits for
    // events.
    xcb_flush(c_);
}

// The two lists age separately: a program expected at 0 s whose window appears at 29 s leaves
// expected_ after 30 s, while that window is held until 32 s.
void WindowModes::expire()
{
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(expected_, [&](const Expected& e) { return e.until < now; });
    std::erase_if(applied_, [&](const Applied& a) { return a.until < now; });
}

// Only forgets; windows already changed stay as they are.
void WindowModes::release()
{
    expected_.clear();
    applied_.clear();
}

} // namespace keyhook
