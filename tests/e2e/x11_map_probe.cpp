// Watches the X server for top-level windows being shown, for end-to-end checks of how a window
// first appears (the launcher's own, or Wine's window for "Veyra 2.exe"):
//   veyra2_x11_map_probe <seconds> <title>
// prints, for every map of a top-level window titled exactly <title> within <seconds>, one line
//   map window=0x<id> x=<x> y=<y> width=<w> height=<h> decorations=<motif decorations, or -1 when unset>
// read at the moment the map is reported, and "unmap window=0x<id>" when such a window is hidden.
// A window titled after it is shown is reported when the title arrives ("map-before-title ..."),
// so a late title cannot hide a map. Exits 0 at the end of the time, 2 without an X server.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::string title_of(Display* display, Window window) {
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, net_wm_name, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr && type == utf8) {
        title.assign(reinterpret_cast<char*>(data), items);
    }
    if (data != nullptr) XFree(data);
    if (!title.empty()) return title;
    char* name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

long decorations_of(Display* display, Window window) {
    const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long decorations = -1;
    if (XGetWindowProperty(display, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && items >= 3) {
        const auto* values = reinterpret_cast<const long*>(data);
        if ((values[0] & (1L << 1)) != 0) decorations = values[2];
    }
    if (data != nullptr) XFree(data);
    return decorations;
}

void report(Display* display, Window window, const char* what) {
    Window root = None;
    Window child = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth);
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    std::printf("%s window=0x%lx x=%d y=%d width=%u height=%u decorations=%ld\n", what, window, x, y, width, height,
                decorations_of(display, window));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: veyra2_x11_map_probe <seconds> <title>\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const std::string wanted = argv[2];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 2;
    XSetErrorHandler(ignore_errors);
    // Programs state "no frame" through the motif hints only where their atom exists (a window
    // manager makes it); a bare server gets it here, before the window under test is made.
    XInternAtom(display, "_MOTIF_WM_HINTS", False);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("watching\n");
    std::fflush(stdout);

    std::set<Window> ours;          // shown under the title
    std::set<Window> shown_untitled;  // shown before any title; watched for one
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (XPending(display) == 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && event.xmap.event == root) {
            const Window window = event.xmap.window;
            const std::string title = title_of(display, window);
            if (title == wanted) {
                ours.insert(window);
                report(display, window, "map");
            } else if (title.empty()) {
                shown_untitled.insert(window);
                XSelectInput(display, window, PropertyChangeMask);
            }
        } else if (event.type == UnmapNotify && event.xunmap.event == root) {
            shown_untitled.erase(event.xunmap.window);
            if (ours.count(event.xunmap.window) != 0) {
                std::printf("unmap window=0x%lx\n", event.xunmap.window);
                std::fflush(stdout);
            }
        } else if (event.type == PropertyNotify && shown_untitled.count(event.xproperty.window) != 0) {
            const Window window = event.xproperty.window;
            if (title_of(display, window) == wanted) {
                shown_untitled.erase(window);
                ours.insert(window);
                report(display, window, "map-before-title");
            }
        }
    }
    XCloseDisplay(display);
    return 0;
}
