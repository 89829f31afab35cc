/*
 * Talks to the X server over Qt's own xcb connection, and to the session bus, for what Qt does not
 * offer about trays, panels and window placement. workArea finds the dock windows, asks for their
 * events and keeps them in docks_; watchWorkArea installs a Watch filter that compares incoming
 * events with docks_, root_ and atoms_ and calls changed_. Dock events are therefore recognised
 * only after workArea has run. The window methods do nothing, or return false, where there is no
 * X11 connection.
 */
#include "platform/linux/X11DesktopShell.h"

#include "platform/linux/DockArea.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QRect>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace nembra {

namespace {

// Applies to each of the two blocking calls in trayDrawsMenus, so together they wait about two
// seconds at most.
constexpr int kBusBoundMs = 1000;

// Null before the application object exists and on platforms other than X11; the callers take that
// as nothing to do.
xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atom is created if the server does not know it, so XCB_ATOM_NONE means that the request
// failed, not that the window manager lacks the feature. Each call waits for a round trip.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

bool X11DesktopShell::trayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool X11DesktopShell::trayDrawsMenus()
{
    // Without a session bus there is no watcher. Looked at before connecting, which would load the
    // D-Bus library and start a bus thread for nothing: the address libdbus would use, else the
    // user's bus in the runtime folder (a bus it autolaunched would have no watcher either).
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        struct stat st {};
        if (runtime.isEmpty() || ::stat((runtime + "/bus").constData(), &st) != 0 || !S_ISSOCK(st.st_mode))
            return false;
    }
    // The same question Qt asks when it picks its tray backend, each call bounded: a bus that does
    // not answer must not hold the start.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusMessage owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owner << watcher;
    const QDBusMessage named = bus.call(owner, QDBus::Block, kBusBoundMs);
    // Asking for the owner first keeps the next call from going to a name nobody holds, which
    // could make the bus start a service for it. An error or a timeout counts as no watcher.
    if (named.type() != QDBusMessage::ReplyMessage || named.arguments().isEmpty() || !named.arguments().constFirst().toBool())
        return false;
    QDBusMessage host = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    host << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage registered = bus.call(host, QDBus::Block, kBusBoundMs);
    // Properties.Get wraps its result in a variant, hence the unpacking through QDBusVariant
    // before the bool can be read.
    return registered.type() == QDBusMessage::ReplyMessage && !registered.arguments().isEmpty()
        && registered.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void X11DesktopShell::skipTaskbar(QWidget* window)
{
    xcb_connection_t* c = Connection();
    if (!c || !window || !window->isWindow())
        return;
    // winId() creates the native window if there is none yet, so the property can be set before
    // the first show.
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE)
        return;

    // On a window not mapped yet the window manager reads the property when it maps it.
    std::vector<xcb_atom_t> atoms;
    // The list is read first because the write below replaces it whole; states already set, such
    // as staying on top, would otherwise be lost. At most 64 atoms are read.
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        const auto* have = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The length is in bytes: 12 bytes are 3 atoms. A property that is not set has length 0
        // and leaves the list empty.
        atoms.assign(have, have + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
        std::free(reply);
    }
    for (const xcb_atom_t a : wanted) {
        // An atom already there is not added again, so repeated calls leave the list as it is.
        if (a != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), a) == atoms.end())
            atoms.push_back(a);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, uint32_t(atoms.size()), atoms.data());

    // A mapped window's state belongs to the window manager: ask it.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen) {
        // The message goes to the root with the substructure masks, since that is where a window
        // manager listens for such requests.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = 1; // _NET_WM_STATE_ADD
        event.data.data32[1] = wanted[0];
        event.data.data32[2] = wanted[1];
        event.data.data32[3] = 1; // from an ordinary application
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    // xcb buffers requests; without the flush the change could sit here until something else sends
    // it.
    xcb_flush(c);
}

namespace {

// A property of 32-bit values (cardinals, window ids), at most `count` of them.
std::vector<uint32_t> Values32(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, xcb_atom_t type, uint32_t count)
{
    std::vector<uint32_t> values;
    if (atom == XCB_ATOM_NONE)
        return values;
    // The length counts 32-bit units, so it is the number of values. A missing property, one of
    // another type and a failed request all come back as an empty list; callers cannot tell them
    // apart.
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, window, atom, type, 0, count);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(v, v + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return values;
}

} // namespace

// Reports the events that say the panels changed; everything else goes on to Qt.
class X11DesktopShell::Watch : public QAbstractNativeEventFilter {
public:
    explicit Watch(X11DesktopShell& shell) : shell_(shell) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // Without a callback there is nobody to tell, so the event is not looked at.
        if (type != "xcb_generic_event_t" || !shell_.changed_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client with SendEvent; masked off, they match
        // the same cases.
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // On the root, a new work area or window list counts; on a known dock, a new strut
            // does. Other property changes, such as titles, are ignored.
            if (e->window == shell_.root_ ? shell_.isLayoutAtom(e->atom) : shell_.isDock(e->window) && shell_.isStrutAtom(e->atom))
                shell_.changed_();
            break;
        }
        case XCB_CONFIGURE_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_DESTROY_NOTIFY: {
            // The window the event is about comes first after the event window in all four.
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // docks_ holds hidden docks too, so one that is shown again is noticed here.
            if (shell_.isDock(e->window))
                shell_.changed_();
            break;
        }
        default: break;
        }
        // False in every case: Qt still has to handle the event itself.
        return false;
    }

private:
    X11DesktopShell& shell_;
};

X11DesktopShell::X11DesktopShell() = default;

X11DesktopShell::~X11DesktopShell()
{
    // The filter refers back to this object, so it is taken out while the members it reads still
    // exist. Once the application is gone there is nothing to take it from.
    if (watch_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(watch_.get());
}

bool X11DesktopShell::isLayoutAtom(uint32_t atom) const
{
    // Atoms not interned yet, or whose interning failed, are zero; the first test keeps a zero
    // atom from matching them.
    return atom != XCB_ATOM_NONE && (atom == atoms_.workArea || atom == atoms_.clientList);
}

bool X11DesktopShell::isStrutAtom(uint32_t atom) const
{
    return atom != XCB_ATOM_NONE && (atom == atoms_.strut || atom == atoms_.strutPartial);
}

bool X11DesktopShell::isDock(uint32_t window) const
{
    return std::find(docks_.begin(), docks_.end(), window) != docks_.end();
}

void X11DesktopShell::internAtoms(xcb_connection_t* c)
{
    // Interned once per object, as each atom costs a round trip. One that failed stays
    // XCB_ATOM_NONE and is not asked for again.
    if (atoms_.known)
        return;
    atoms_.workArea = Atom(c, "_NET_WORKAREA");
    atoms_.clientList = Atom(c, "_NET_CLIENT_LIST");
    atoms_.strut = Atom(c, "_NET_WM_STRUT");
    atoms_.strutPartial = Atom(c, "_NET_WM_STRUT_PARTIAL");
    atoms_.windowType = Atom(c, "_NET_WM_WINDOW_TYPE");
    atoms_.dock = Atom(c, "_NET_WM_WINDOW_TYPE_DOCK");
    atoms_.known = true;
}

// Collects candidate windows, keeps those typed as docks, reads the frame and strut of the
// viewable ones and lets MonitorWorkArea work out what is left of the monitor. False means no X11
// connection or an empty result; in the latter case area has been written all the same.
bool X11DesktopShell::workArea(const QRect& monitor, QRect& area)
{
    // Qt's available geometry comes from the desktop-wide _NET_WORKAREA, which cannot say which
    // monitor a reserved strip belongs to: the docks on the monitor are asked themselves.
    xcb_connection_t* c = Connection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen)
        return false;
    internAtoms(c);
    root_ = screen->root;

    // The window manager's list, and the root's own children for docks it does not list (or
    // no window manager at all).
    std::vector<xcb_window_t> candidates;
    const std::vector<uint32_t> listed = Values32(c, root_, atoms_.clientList, XCB_ATOM_WINDOW, 4096);
    candidates.assign(listed.begin(), listed.end());
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root_), nullptr)) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        candidates.insert(candidates.end(), children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    // A dock can be both in the window manager's list and a child of the root. Sorting puts equal
    // ids side by side, which unique needs to drop the second.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    // One round trip for all the types.
    std::vector<xcb_get_property_cookie_t> types;
    types.reserve(candidates.size());
    // All requests go out before the first reply is awaited; asking window by window would cost a
    // round trip for each.
    for (const xcb_window_t w : candidates)
        types.push_back(xcb_get_property(c, 0, w, atoms_.windowType, XCB_ATOM_ATOM, 0, 16));
    std::vector<xcb_window_t> docks;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, types[i], nullptr);
        // A window destroyed since it was listed gives no reply and is passed over.
        if (!reply)
            continue;
        const auto* v = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // Data of another format counts as no values, so the search below runs over an empty
        // range.
        const int n = reply->format == 32 ? xcb_get_property_value_length(reply) / 4 : 0;
        if (atoms_.dock != XCB_ATOM_NONE && std::find(v, v + n, atoms_.dock) != v + n)
            docks.push_back(candidates[i]);
        std::free(reply);
    }

    std::vector<DockWindow> found;
    for (const xcb_window_t w : docks) {
        xcb_get_window_attributes_reply_t* attributes
            = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        // docks_ still holds the previous call's list here, so events are asked for only on docks
        // new since then. This comes before the viewable test, so that a hidden dock is heard when
        // it appears.
        if (!isDock(w)) {
            // Told when it moves, goes or changes its strut.
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &mask);
        }
        if (!viewable)
            continue;
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        if (!geometry)
            continue;
        // Geometry is relative to the parent, which may be a window manager's frame: a dock at 0,0
        // inside a frame at 0,1040 must count as being at 0,1040. The plain position serves only
        // if the translation fails.
        xcb_translate_coordinates_reply_t* origin
            = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root_, 0, 0), nullptr);
        DockWindow dock;
        dock.frame = QRect(origin ? origin->dst_x : geometry->x, origin ? origin->dst_y : geometry->y, geometry->width,
                           geometry->height);
        std::free(origin);
        std::free(geometry);
        std::vector<uint32_t> strut = Values32(c, w, atoms_.strutPartial, XCB_ATOM_CARDINAL, 12);
        // The order is left, right, top, bottom, then a start and an end along each edge. The
        // older four-value strut has no ends, so it is stretched over the whole edge: on a
        // 1920x1080 screen 0,0,0,40 gets the ends 1079, 1079, 1919 and 1919, and the starts stay
        // 0.
        if (strut.size() < 12) {
            const std::vector<uint32_t> plain = Values32(c, w, atoms_.strut, XCB_ATOM_CARDINAL, 4);
            strut.assign(12, 0);
            if (plain.size() == 4) {
                std::copy(plain.begin(), plain.end(), strut.begin());
                strut[5] = strut[7] = screen->height_in_pixels - 1u;
                strut[9] = strut[11] = screen->width_in_pixels - 1u;
            }
        }
        // A dock that reserves nothing on its four sides is still passed on with its frame, marked
        // as having no strut.
        dock.hasStrut = std::any_of(strut.begin(), strut.begin() + 4, [](uint32_t v) { return v != 0; });
        std::copy(strut.begin(), strut.begin() + 12, dock.strut.begin());
        found.push_back(dock);
    }
    // Replaced only after the loop, whose isDock test needs the old list. Hidden docks are
    // included and vanished ones drop out.
    docks_ = docks;
    xcb_flush(c);
    area = MonitorWorkArea(monitor, QSize(screen->width_in_pixels, screen->height_in_pixels), found);
    return !area.isEmpty();
}

// Each call replaces the callback, but the filter is installed once. Without an X11 connection the
// callback is just stored, and a later call can still install the filter.
void X11DesktopShell::watchWorkArea(std::function<void()> changed)
{
    changed_ = std::move(changed);
    xcb_connection_t* c = Connection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen || watch_)
        return;
    internAtoms(c);
    root_ = screen->root;
    // Keep whatever Qt asked of the root; the event mask is one per client.
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root_), nullptr)) {
        // Setting the mask replaces this client's earlier one, so leaving out Qt's bits would cut
        // off events Qt relies on.
        mask |= a->your_event_mask;
        std::free(a);
    }
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    // Installed last: the filter compares events with root_ and atoms_, which have to be filled by
    // then.
    watch_ = std::make_unique<Watch>(*this);
    QCoreApplication::instance()->installNativeEventFilter(watch_.get());
}

// Rewrites the window's size hints so that minimum and maximum are both its present size, which
// tells the window manager not to offer resizing. Called again after a size change it fixes the
// new size.
void X11DesktopShell::keepFixedSize(QWidget* window)
{
    xcb_connection_t* c = Connection();
    // Needs a native window that exists already; winId() below would otherwise create one.
    if (!c || !window || !window->isWindow() || !window->windowHandle())
        return;
    const auto id = xcb_window_t(window->winId());
    // WM_NORMAL_HINTS: flags, x, y, width, height, min, max, increment, aspects, base, gravity.
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, 18);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return;
    // Starts as zeros, so a property shorter than 18 values leaves the missing ones at zero.
    std::vector<uint32_t> hints(18, 0);
    if (reply->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::copy(v, v + std::min(18, xcb_get_property_value_length(reply) / 4), hints.begin());
    }
    std::free(reply);
    constexpr uint32_t kMinSize = 16, kMaxSize = 32, kResizeInc = 64, kBaseSize = 256;
    const qreal ratio = window->devicePixelRatioF();
    // Widget sizes are in logical pixels and the hints in device pixels: 400 wide at a ratio of
    // 1.5 is written as 600.
    const uint32_t w = uint32_t(qRound(window->width() * ratio));
    const uint32_t h = uint32_t(qRound(window->height() * ratio));
    // Flags for other hints stay. Flags of 340 (256 + 64 + 16 + 4) become 52 (32 + 16 + 4):
    // increment and base size go, minimum and maximum are set.
    hints[0] = (hints[0] & ~(kResizeInc | kBaseSize)) | kMinSize | kMaxSize;
    hints[5] = hints[7] = w;
    hints[6] = hints[8] = h;
    hints[9] = hints[10] = 0;
    hints[15] = hints[16] = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints.data());
    xcb_flush(c);
}

// Gives the top left corner of the client area, without the window manager's frame, in device
// pixels of the root. On false, at is left alone. moveTo uses the same reference point, so a place
// read here can be handed back to it.
bool X11DesktopShell::placedAt(QWidget* window, QPoint& at)
{
    xcb_connection_t* c = Connection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen || !window || !window->isWindow() || !window->windowHandle())
        return false;
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(window->winId()), screen->root, 0, 0), nullptr);
    if (!origin)
        return false;
    at = QPoint(origin->dst_x, origin->dst_y);
    std::free(origin);
    return true;
}

// Asks the window manager to move the window instead of moving it directly; with no window manager
// listening on the root, nothing happens.
void X11DesktopShell::moveTo(QWidget* window, const QPoint& at)
{
    xcb_connection_t* c = Connection();
    xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen || !window || !window->isWindow() || !window->windowHandle())
        return;
    const xcb_atom_t moveResize = Atom(c, "_NET_MOVERESIZE_WINDOW");
    if (moveResize == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = moveResize;
    // Static gravity, x and y given, from a pager: the window manager takes the place as it is.
    event.data.data32[0] = XCB_GRAVITY_STATIC | (1u << 8) | (1u << 9) | (2u << 12);
    // The cast keeps the bits of a negative place, as on a point left of the root's origin: -10
    // travels as 4294967286.
    event.data.data32[1] = uint32_t(at.x());
    event.data.data32[2] = uint32_t(at.y());
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

} // namespace nembra
