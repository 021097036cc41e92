/*
 * Tests focus_app_window against a running Xvfb server. The fixture starts the server, points
 * DISPLAY at it and opens a connection of its own; a test then creates windows, gives them class
 * and title properties, calls focus_app_window and asks the server for the map states to see which
 * window was touched. The call is not handed the test's connection, so what the test wrote must
 * have reached the server first, which is what the XSync calls are for.
 */
#include "platform/platform.hpp"
#include "support/environment_scope.hpp"
#include "support/xvfb.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace veyra::platform {
namespace {

using veyra::testing::EnvironmentScope;
using veyra::testing::Xvfb;

// Both the class the tests ask for and the default class of their windows, so a window can match
// unless a test gives it another class or none.
constexpr std::string_view IDENTITY = "Veyra2.Launcher";

// The test plays the other program whose window is looked for. Xlib is linked into the launcher
// library only, so the few calls needed here are looked up at run time.
struct Xlib {
    // Must stay the first data member: members are initialised in declaration order and the get
    // calls below read it. When the load fails it is null, every pointer becomes null too, and
    // complete() answers false.
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    template <typename F>
    F* get(const char* name) const {
        return library == nullptr ? nullptr : reinterpret_cast<F*>(dlsym(library, name));
    }
    // decltype only takes the type from the header's declaration and does not use the function, so
    // nothing here needs libX11 at link time.
    decltype(&XOpenDisplay) open_display = get<decltype(XOpenDisplay)>("XOpenDisplay");
    decltype(&XCloseDisplay) close_display = get<decltype(XCloseDisplay)>("XCloseDisplay");
    decltype(&XCreateSimpleWindow) create_window = get<decltype(XCreateSimpleWindow)>("XCreateSimpleWindow");
    decltype(&XChangeProperty) change_property = get<decltype(XChangeProperty)>("XChangeProperty");
    decltype(&XInternAtom) intern_atom = get<decltype(XInternAtom)>("XInternAtom");
    decltype(&XGetWindowAttributes) get_attributes = get<decltype(XGetWindowAttributes)>("XGetWindowAttributes");
    decltype(&XSync) sync = get<decltype(XSync)>("XSync");

    Xlib() = default;
    ~Xlib() {
        if (library != nullptr) dlclose(library);
    }
    // A copy would call dlclose a second time for a single dlopen.
    Xlib(const Xlib&) = delete;
    Xlib& operator=(const Xlib&) = delete;

    [[nodiscard]] bool complete() const {
        return open_display && close_display && create_window && change_property && intern_atom &&
               get_attributes && sync;
    }
};

class FocusUnderXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Xvfb::program()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(x_.complete()) << "libX11 could not be loaded";
        server_.emplace();
        // Has to come before any focus_app_window call, which takes no display argument.
        env_.set("DISPLAY", server_->display());
        display_ = x_.open_display(server_->display().c_str());
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when SetUp skipped or failed, and display_ is then still
        // null.
        if (display_ != nullptr) x_.close_display(display_);
    }

    // An unmapped top-level window of the launcher's class, as a hidden instance would leave.
    Window hidden_window(std::string_view window_class = IDENTITY) {
        const Window window = x_.create_window(display_, DefaultRootWindow(display_), 10, 10, 200, 100, 0, 0, 0);
        set_class(window, window_class);
        return window;
    }
    void set_class(Window window, std::string_view window_class) {
        // WM_CLASS is two strings, instance and class, each ended by a NUL; both get the same text
        // here. The std::string counts the embedded NULs in its size, so "Veyra2.Launcher" is sent
        // as 2 * (15 + 1) = 32 bytes.
        set_text(window, "WM_CLASS", "STRING", std::string(window_class) + '\0' + std::string(window_class) + '\0');
    }
    void set_text(Window window, const char* property, const char* type, const std::string& text) {
        x_.change_property(display_, window, x_.intern_atom(display_, property, False),
                           x_.intern_atom(display_, type, False), 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        // Xlib buffers requests. XSync sends them and waits until the server has handled them,
        // which also covers a window created just before.
        x_.sync(display_, False);
    }
    int map_state(Window window) {
        XWindowAttributes attributes{};
        // The server answers IsUnmapped, IsViewable, or IsUnviewable for a window that is mapped
        // below an unmapped ancestor.
        x_.get_attributes(display_, window, &attributes);
        return attributes.map_state;
    }

    // The order matters at the end: members are destroyed from the last to the first, so the
    // server goes before the library is unloaded. The connection is closed earlier still, in
    // TearDown, while the server is running; Xlib by default ends the process when it loses its
    // server.
    Xlib x_;
    std::optional<Xvfb> server_;
    EnvironmentScope env_;
    Display* display_ = nullptr;
};

TEST_F(FocusUnderXvfb, MapsTheHiddenWindowWithTheExactUtf8Title) {
    const std::string title = "Veyra 2 \xc2\xb7 " + std::to_string(getpid());
    Window target = hidden_window();
    Window decoy = hidden_window();
    set_text(target, "_NET_WM_NAME", "UTF8_STRING", title);
    // The decoy's title starts with the whole wanted title, so a match by prefix could pick the
    // wrong window.
    set_text(decoy, "_NET_WM_NAME", "UTF8_STRING", title + " (2)");
    ASSERT_EQ(map_state(target), IsUnmapped);

    EXPECT_EQ(focus_app_window(IDENTITY, title), FocusOutcome::Focused);
    EXPECT_EQ(map_state(target), IsViewable);
    EXPECT_EQ(map_state(decoy), IsUnmapped);
}

// A file manager showing a folder named like the launcher has its title, not its class.
TEST_F(FocusUnderXvfb, TakesOnlyAWindowOfTheLaunchersClass) {
    struct Row {
        std::string window_class;
        bool taken;
    };
    const Row rows[] = {{"org.other.FileManager", false}, {"Veyra2.Launcher2", false}, {"veyra2.launcher", false},
                        {"", false}, {std::string(IDENTITY), true}};
    for (const Row& row : rows) {
        // Windows of earlier rows stay on the server. Ending the title with the class keeps the
        // titles distinct, so a row can only find its own window.
        const std::string title = "Veyra 2 " + std::to_string(getpid()) + " " + row.window_class;
        Window window = hidden_window(row.window_class);
        set_text(window, "_NET_WM_NAME", "UTF8_STRING", title);
        EXPECT_EQ(focus_app_window(IDENTITY, title), row.taken ? FocusOutcome::Focused : FocusOutcome::NotFound)
            << row.window_class;
        EXPECT_EQ(map_state(window), row.taken ? IsViewable : IsUnmapped) << row.window_class;
    }
    // No WM_CLASS at all.
    Window bare = x_.create_window(display_, DefaultRootWindow(display_), 10, 10, 200, 100, 0, 0, 0);
    set_text(bare, "_NET_WM_NAME", "UTF8_STRING", "Bare");
    EXPECT_EQ(focus_app_window(IDENTITY, "Bare"), FocusOutcome::NotFound);
}

TEST_F(FocusUnderXvfb, FallsBackToWmNameInLatin1) {
    Window target = hidden_window();
    set_text(target, "WM_NAME", "STRING", "Caf\xe9 launcher");
    // STRING properties are Latin-1, where é is the single byte E9, while the title asked for is
    // UTF-8 with C3 A9. Comparing the raw bytes would find nothing.
    EXPECT_EQ(focus_app_window(IDENTITY, "Caf\xc3\xa9 launcher"), FocusOutcome::Focused);
    EXPECT_EQ(map_state(target), IsViewable);
}

TEST_F(FocusUnderXvfb, NetWmNameOutranksAStaleWmName) {
    Window target = hidden_window();
    set_text(target, "WM_NAME", "STRING", "Old title");
    set_text(target, "_NET_WM_NAME", "UTF8_STRING", "New title");
    // WM_NAME does hold this text, but it counts only for a window without _NET_WM_NAME.
    EXPECT_EQ(focus_app_window(IDENTITY, "Old title"), FocusOutcome::NotFound);
    EXPECT_EQ(focus_app_window(IDENTITY, "New title"), FocusOutcome::Focused);
}

TEST_F(FocusUnderXvfb, MatchesOnlyTheWholeTitle) {
    Window target = hidden_window();
    set_text(target, "_NET_WM_NAME", "UTF8_STRING", "Veyra 2");
    // A shorter title, a trailing blank, another case, a longer title and an empty one must all
    // miss.
    for (const char* other : {"Veyra", "Veyra 2 ", "veyra 2", "Veyra 2 and more", ""}) {
        EXPECT_EQ(focus_app_window(IDENTITY, other), FocusOutcome::NotFound) << '"' << other << '"';
    }
    EXPECT_EQ(map_state(target), IsUnmapped);
}

TEST_F(FocusUnderXvfb, SurvivesOddPropertiesAndAnOddClientList) {
    // Titles in formats no program should use, and a window manager list of the wrong type that
    // names windows which do not exist.
    Window wrong_format = hidden_window();
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the elements
    // must be long and not a 32-bit type.
    long numbers[] = {'O', 'd'};
    x_.change_property(display_, wrong_format, x_.intern_atom(display_, "_NET_WM_NAME", False),
                       x_.intern_atom(display_, "UTF8_STRING", False), 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(numbers), 2);
    Window wrong_type = hidden_window();
    set_text(wrong_type, "WM_NAME", "ATOM", "Odd");
    long bogus[] = {0x7ffffff, 0x1234};
    x_.change_property(display_, DefaultRootWindow(display_), x_.intern_atom(display_, "_NET_CLIENT_LIST", False),
                       XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(bogus), 2);
    Window target = hidden_window();
    set_text(target, "_NET_WM_NAME", "UTF8_STRING", "Odd");

    EXPECT_EQ(focus_app_window(IDENTITY, "Odd"), FocusOutcome::Focused);
    EXPECT_EQ(map_state(target), IsViewable);
}

TEST_F(FocusUnderXvfb, FindsWindowsTheWindowManagerListsAndSkipsVanishedOnes) {
    // Deeper than the tree walk looks, so only the published list can lead to it; the list also
    // names a window that no longer exists.
    Window outer = x_.create_window(display_, DefaultRootWindow(display_), 0, 0, 300, 200, 0, 0, 0);
    Window middle = x_.create_window(display_, outer, 0, 0, 300, 200, 0, 0, 0);
    Window target = x_.create_window(display_, middle, 0, 0, 300, 200, 0, 0, 0);
    set_class(target, IDENTITY);
    set_text(target, "_NET_WM_NAME", "UTF8_STRING", "Listed");
    // The dead id comes first, so the search has to go on past it to reach the target.
    unsigned long listed[] = {0x7ffffff, target};
    x_.change_property(display_, DefaultRootWindow(display_), x_.intern_atom(display_, "_NET_CLIENT_LIST", False),
                       XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(listed), 2);
    // The list was written by a direct change_property call, without the sync that set_text does.
    x_.sync(display_, False);

    EXPECT_EQ(focus_app_window(IDENTITY, "Listed"), FocusOutcome::Focused);
    // Mapped now, though its unmapped ancestors keep it from being seen.
    EXPECT_EQ(map_state(target), IsUnviewable);
}

TEST_F(FocusUnderXvfb, FindsClientsOneLevelBelowAReparentingFrame) {
    Window frame = x_.create_window(display_, DefaultRootWindow(display_), 0, 0, 300, 200, 0, 0, 0);
    Window client = x_.create_window(display_, frame, 0, 0, 300, 200, 0, 0, 0);
    set_class(client, IDENTITY);
    set_text(client, "_NET_WM_NAME", "UTF8_STRING", "Framed");
    // The focus of the found client is refused (its frame is unmapped); that must not end us.
    EXPECT_EQ(focus_app_window(IDENTITY, "Framed"), FocusOutcome::Focused);
    // The server refuses focus to a window that is not viewable with an error, and Xlib's default
    // error handler exits the process. Reaching this line shows that the error was handled; the
    // state shows that the client was mapped while its frame was left alone.
    EXPECT_EQ(map_state(client), IsUnviewable);
}

}  // namespace
}  // namespace veyra::platform
