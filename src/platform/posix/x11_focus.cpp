#include "platform/platform.hpp"

#include <mutex>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace veyra::platform {

namespace {

// Xlib's default error handler ends the process. Windows of other programs can vanish while we look
// at them and focusing an unviewable window is refused, so errors on our own connection are ignored
// while we work; errors on any other connection (the toolkit's) still go where they went before.
std::mutex focus_mutex;
Display* quiet_display = nullptr;
XErrorHandler previous_handler = nullptr;

int ignore_own_errors(Display* display, XErrorEvent* event) {
    if (display == quiet_display) return 0;
    return previous_handler != nullptr ? previous_handler(display, event) : 0;
}

class Connection {
public:
    Connection() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) return;
        quiet_display = display_;
        previous_handler = XSetErrorHandler(ignore_own_errors);
    }
    ~Connection() {
        if (display_ == nullptr) return;
        XSync(display_, False);
        XSetErrorHandler(previous_handler);
        quiet_display = nullptr;
        previous_handler = nullptr;
        XCloseDisplay(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] Display* display() const { return display_; }

private:
    Display* display_;
};

struct Atoms {
    Atom client_list;
    Atom active_window;
    Atom net_wm_name;
    Atom utf8_string;
    Atom compound_text;
};

Atoms intern_atoms(Display* display) {
    char* names[] = {const_cast<char*>("_NET_CLIENT_LIST"), const_cast<char*>("_NET_ACTIVE_WINDOW"),
                     const_cast<char*>("_NET_WM_NAME"), const_cast<char*>("UTF8_STRING"),
                     const_cast<char*>("COMPOUND_TEXT")};
    Atom found[5] = {};
    XInternAtoms(display, names, 5, False, found);
    return {found[0], found[1], found[2], found[3], found[4]};
}

struct Property {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long bytes_after = 0;
    unsigned char* data = nullptr;

    Property() = default;
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
    ~Property() {
        if (data != nullptr) XFree(data);
    }
};

// Reads at most `max_longs` 32-bit units of a property; `out` stays empty when it cannot be read.
bool read_property(Display* display, Window window, Atom name, long max_longs, Property& out) {
    if (name == None) return false;
    int status = XGetWindowProperty(display, window, name, 0, max_longs, False, AnyPropertyType, &out.type,
                                    &out.format, &out.items, &out.bytes_after, &out.data);
    return status == Success && out.data != nullptr && out.type != None;
}

std::string latin1_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

// Whether the text in `property` equals `title` exactly; nullopt when the window has no such
// property in an encoding we accept (with `utf8_only`, UTF8_STRING alone).
std::optional<bool> title_equals(Display* display, Window window, Atom property, bool utf8_only,
                                 const Atoms& atoms, std::string_view title) {
    Property value;
    // No accepted encoding has fewer UTF-8 bytes than raw ones, so a property longer than the title
    // cannot match; reading one byte past the title's length is enough to decide.
    long longs = static_cast<long>(title.size() / 4 + 2);
    if (!read_property(display, window, property, longs, value) || value.format != 8) return std::nullopt;

    std::string_view raw(reinterpret_cast<const char*>(value.data), value.items);
    bool complete = value.bytes_after == 0 && value.items <= title.size();
    if (value.type == atoms.utf8_string) return complete && raw == title;
    if (utf8_only) return std::nullopt;
    // COMPOUND_TEXT without escape sequences is plain Latin-1.
    bool latin1 = value.type == XA_STRING ||
                  (value.type == atoms.compound_text && raw.find('\x1b') == std::string_view::npos);
    if (!latin1) return std::nullopt;
    return complete && latin1_to_utf8(raw) == title;
}

bool has_title(Display* display, Window window, const Atoms& atoms, std::string_view title) {
    // A window that publishes _NET_WM_NAME is named by it; WM_NAME is only the older fallback.
    if (auto equal = title_equals(display, window, atoms.net_wm_name, true, atoms, title)) return *equal;
    return title_equals(display, window, XA_WM_NAME, false, atoms, title).value_or(false);
}

// Whether the window's WM_CLASS names `identity` as its class: "name\0class\0", Latin-1.
bool has_class(Display* display, Window window, std::string_view identity) {
    Property value;
    // The two names and their ends; longer properties cannot match.
    const long longs = static_cast<long>((2 * identity.size() + 2) / 4 + 2);
    if (!read_property(display, window, XA_WM_CLASS, longs, value) || value.format != 8 || value.type != XA_STRING)
        return false;
    const std::string_view raw(reinterpret_cast<const char*>(value.data), value.items);
    const std::size_t end_of_name = raw.find('\0');
    if (end_of_name == std::string_view::npos) return false;
    std::string_view window_class = raw.substr(end_of_name + 1);
    if (!window_class.empty() && window_class.back() == '\0') window_class.remove_suffix(1);
    return value.bytes_after == 0 && latin1_to_utf8(window_class) == identity;
}

struct Wanted {
    std::string_view identity;
    std::string_view title;
};

bool is_wanted(Display* display, Window window, const Atoms& atoms, const Wanted& wanted) {
    return has_title(display, window, atoms, wanted.title) && has_class(display, window, wanted.identity);
}

std::vector<Window> client_list(Display* display, Window root, const Atoms& atoms) {
    Property list;
    // Far more windows than any desktop shows, so the list is never cut short in practice.
    if (!read_property(display, root, atoms.client_list, 65536, list)) return {};
    if (list.type != XA_WINDOW || list.format != 32) return {};
    // Format-32 data arrives as an array of C longs whatever their width.
    const auto* ids = reinterpret_cast<const unsigned long*>(list.data);
    return {ids, ids + list.items};
}

std::vector<Window> children_of(Display* display, Window parent) {
    Window root_return = 0;
    Window parent_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root_return, &parent_return, &children, &count) == 0) return {};
    std::vector<Window> out(children, children + count);
    if (children != nullptr) XFree(children);
    return out;
}

std::optional<Window> find_window(Display* display, Window root, const Atoms& atoms, const Wanted& wanted) {
    for (Window window : client_list(display, root, atoms)) {
        if (is_wanted(display, window, atoms, wanted)) return window;
    }
    // Hidden (withdrawn) windows are missing from the window manager's list, and without a window
    // manager there is no list at all; reparenting managers put clients one level below the root.
    for (Window top : children_of(display, root)) {
        if (is_wanted(display, top, atoms, wanted)) return top;
        for (Window child : children_of(display, top)) {
            if (is_wanted(display, child, atoms, wanted)) return child;
        }
    }
    return std::nullopt;
}

void bring_to_front(Display* display, Window root, Window window, const Atoms& atoms) {
    // Mapping also takes an iconic window back to the normal state, and works with no window
    // manager at all.
    XMapRaised(display, window);

    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atoms.active_window;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // a normal application asking
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);

    XRaiseWindow(display, window);
    // Refused with BadMatch while a window manager has not yet mapped the window; the active-window
    // request above covers that case.
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
}

}  // namespace

FocusOutcome focus_app_window(std::string_view identity, std::string_view title) {
    std::lock_guard lock(focus_mutex);
    Connection connection;
    Display* display = connection.display();
    if (display == nullptr) return FocusOutcome::Unavailable;

    Window root = DefaultRootWindow(display);
    Atoms atoms = intern_atoms(display);
    std::optional<Window> window = find_window(display, root, atoms, Wanted{identity, title});
    if (!window) return FocusOutcome::NotFound;
    bring_to_front(display, root, *window, atoms);
    return FocusOutcome::Focused;
}

}  // namespace veyra::platform
