// Windows, fonts and settings: the single-instance rule between two real processes with the
// running launcher's window brought back, the taskbar style, a private font, the Internet proxy
// settings and the application identity.
#include <windows.h>

#include <sddl.h>
#include <shobjidl.h>

#include <set>

#include "platform/platform.hpp"
#include "test_runner.hpp"
#include "wtest_support.hpp"

namespace veyra::wtest {
namespace {

using namespace veyra::platform;
namespace fs = std::filesystem;

// The launcher's own window class, as the launcher has SDL register it, and Explorer's.
constexpr const wchar_t* LAUNCHER_CLASS = L"Veyra2.Launcher";
constexpr const wchar_t* EXPLORER_CLASS = L"CabinetWClass";

// Creates a window owned by the calling thread, which must therefore handle its messages, and
// which the case must destroy. The static initialiser registers the three classes on the first
// call only; they all use DefWindowProcW, so a window behaves in the default way whatever its
// class name.
HWND make_window(const wchar_t* title, DWORD style, DWORD ex_style, HWND owner = nullptr,
                 const wchar_t* class_name = L"Veyra2WTestWindow") {
    static const bool registered = [] {
        for (const wchar_t* name : {L"Veyra2WTestWindow", LAUNCHER_CLASS, EXPLORER_CLASS}) {
            WNDCLASSW description{};
            description.lpfnWndProc = DefWindowProcW;
            description.hInstance = GetModuleHandleW(nullptr);
            description.lpszClassName = name;
            RegisterClassW(&description);
        }
        return true;
    }();
    (void)registered;
    return CreateWindowExW(ex_style, class_name, title, style, 100, 100, 320, 200, owner, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// The helper's exit code: ten times the mutex outcome plus the focus outcome (9: none tried).
int second_instance(Pump pump) {
    // The empty working directory lets the helper inherit ours. A helper that did not start or was
    // stopped at the time limit gives -1, so the exit code set by TerminateProcess is never taken
    // for an answer.
    const Finished run = run_and_wait(quoted(Context::program_dir() / "veyra2_wt_instance.exe"), {}, pump);
    if (!run.started || !run.ended) return -1;
    return static_cast<int>(run.exit_code);
}

// Packs both outcomes the way the helper does: a mutex value of 1 with a focus value of 2 gives
// 12. The focus value has to stay below 10, or it would run into the mutex digit.
constexpr int code(MutexOutcome mutex, int focus) { return static_cast<int>(mutex) * 10 + focus; }

// Walks the name through its whole life: free, taken with no window, taken with a window to bring
// back, and free again. The steps depend on each other, because the two handles opened near the
// top keep the name taken until they are closed at the end.
void single_instance_between_processes(Context& ctx) {
    const int no_focus = 9;
    const int focused = static_cast<int>(FocusOutcome::Focused);
    const int not_found = static_cast<int>(FocusOutcome::NotFound);

    // Must run before this process creates the name. The helper's own mutex goes away when it
    // exits, since the system closes a process's handles, so the creation below still comes first.
    ctx.check(second_instance(Pump::No) == code(MutexOutcome::Created, no_focus), "alone, a start creates the name");

    const NamedMutexResult first = create_named_mutex("Veyra2LauncherSingleton");
    if (!ctx.check(first.outcome == MutexOutcome::Created && first.handle, "first instance creates it")) return;
    // Opens a second handle to the same mutex, kept on purpose: the end of the case uses it to
    // show that closing one of two handles does not free the name.
    const NamedMutexResult second = create_named_mutex("Veyra2LauncherSingleton");
    ctx.check(second.outcome == MutexOutcome::AlreadyExists && second.handle,
              "a second open sees error 183 and still gets a handle");
    ctx.check(second_instance(Pump::No) == code(MutexOutcome::AlreadyExists, not_found),
              "a second process sees it taken and finds no window yet");

    enum class Start { Minimised, Hidden };
    // The two ways a launcher can be out of sight need different handling: a minimised window
    // still counts as visible, while a hidden one is not minimised. Each round builds its own
    // windows.
    for (const Start start : {Start::Minimised, Start::Hidden}) {
        const std::string label = start == Start::Minimised ? "minimised: " : "hidden: ";
        HWND other = make_window(L"Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0);
        HWND window = make_window(L"Veyra 2", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr, LAUNCHER_CLASS);
        // An Explorer window of a folder named "Veyra 2", above the launcher's: the first window of
        // that title.
        HWND decoy = make_window(L"Veyra 2", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr, EXPLORER_CLASS);
        if (!ctx.check(window != nullptr && other != nullptr && decoy != nullptr, label + "windows made")) return;
        ShowWindow(window, start == Start::Minimised ? SW_MINIMIZE : SW_HIDE);
        // The unrelated window takes the foreground first, so that finding the launcher's window
        // there later shows a change. The decoy is then raised without activation, which leaves
        // the foreground alone.
        SetForegroundWindow(other);
        SetWindowPos(decoy, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        pump_messages();
        // Proves that the trap is set. FindWindowW with a null class returns the first match from
        // the top, so a search that ignored the class would pick the decoy.
        ctx.check(FindWindowW(nullptr, L"Veyra 2") == decoy, label + "a search by title alone finds the decoy");
        ctx.check(start == Start::Minimised ? IsIconic(window) != 0 : IsWindowVisible(window) == 0,
                  label + "set up as asked");

        // This thread owns the window the helper acts on, so it has to handle messages while it
        // waits. With Pump::No the helper's calls could stall on a thread that does not answer.
        ctx.check(second_instance(Pump::Messages) == code(MutexOutcome::AlreadyExists, focused),
                  label + "the second process focuses the running launcher's window");
        // Show and activation changes from another process can still be queued here, so they are
        // handled before the state is read.
        pump_messages();
        ctx.check(!IsIconic(window) && IsWindowVisible(window), label + "restored and shown");
        ctx.check(GetForegroundWindow() == window, label + "in the foreground");
        // All three windows go before the next round; a launcher window left over would be a
        // second match for the helper.
        DestroyWindow(decoy);
        DestroyWindow(window);
        DestroyWindow(other);
        pump_messages();
    }

    {
        // Only the decoy is there: nothing is brought forward.
        HWND decoy = make_window(L"Veyra 2", WS_OVERLAPPEDWINDOW | WS_MINIMIZE | WS_VISIBLE, 0, nullptr, EXPLORER_CLASS);
        pump_messages();
        ctx.check(second_instance(Pump::Messages) == code(MutexOutcome::AlreadyExists, not_found),
                  "a window of that title but another class is not the launcher's");
        pump_messages();
        ctx.check(IsIconic(decoy) != 0, "and stays as it was");
        DestroyWindow(decoy);
        pump_messages();
    }

    // A named mutex lives until its last handle is closed. The second handle is still open here,
    // so the helper must still see the name as taken; the close that follows is the one that frees
    // it.
    close_named_mutex(*first.handle);
    ctx.check(second_instance(Pump::No) == code(MutexOutcome::AlreadyExists, not_found),
              "a handle still held keeps the name");
    if (second.handle) close_named_mutex(*second.handle);
    ctx.check(second_instance(Pump::No) == code(MutexOutcome::Created, no_focus),
              "after the last handle is closed a start is first again");
}

// A launcher run as administrator makes the name with a descriptor that a normal user's process
// may not open: that start must still count as a second launcher, and look for the first's window.
void single_instance_when_the_name_refuses_this_user(Context& ctx) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Only the system may open it: this user is granted nothing.
    if (!ctx.check(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)", SDDL_REVISION_1,
                                                                        &descriptor, nullptr) != 0,
                   "descriptor made"))
        return;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // The creator gets its handle whatever the descriptor grants, because that list is applied to
    // later opens. That is why this process can hold a mutex it could not open again.
    HANDLE held = CreateMutexW(&attributes, FALSE, L"Veyra2LauncherSingleton");
    // The mutex carries its own copy of the descriptor, so this one can be freed while the mutex
    // lives on.
    LocalFree(descriptor);
    if (!ctx.check(held != nullptr && GetLastError() != ERROR_ALREADY_EXISTS, "the refusing name is made")) return;

    // Access is checked on every open by name, even in the process that made the object, so the
    // refusal can be seen here without a second user account.
    const NamedMutexResult here = create_named_mutex("Veyra2LauncherSingleton");
    ctx.check(here.outcome == MutexOutcome::Denied && !here.handle, "an open of it is denied, and no handle");

    const int not_found = static_cast<int>(FocusOutcome::NotFound);
    ctx.check(second_instance(Pump::No) == code(MutexOutcome::Denied, not_found),
              "a second process takes the denied name for another launcher");
    HWND window = make_window(L"Veyra 2", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr, LAUNCHER_CLASS);
    ShowWindow(window, SW_MINIMIZE);
    pump_messages();
    ctx.check(second_instance(Pump::Messages) == code(MutexOutcome::Denied, static_cast<int>(FocusOutcome::Focused)),
              "and brings the running launcher's window forward");
    pump_messages();
    ctx.check(!IsIconic(window) && IsWindowVisible(window), "restored");
    DestroyWindow(window);
    pump_messages();
    // The denied open gave no handle, so this is the only one in this process, and closing it
    // removes the name.
    CloseHandle(held);
    ctx.check(second_instance(Pump::No) == code(MutexOutcome::Created, 9), "once it is gone a start is first again");
}

void taskbar_style_rewritten(Context& ctx) {
    // The topmost flag is there only to be checked later: a rewrite that assigned a fresh style,
    // rather than changing two bits, would lose it.
    HWND tool = make_window(L"tool", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    if (!ctx.check(tool != nullptr, "window made")) return;
    ctx.check(give_taskbar_button({reinterpret_cast<std::uintptr_t>(tool)}) == TaskbarOutcome::StyleChanged,
              "a tool window's style is rewritten");
    const LONG_PTR style = GetWindowLongPtrW(tool, GWL_EXSTYLE);
    ctx.check((style & WS_EX_APPWINDOW) != 0 && (style & WS_EX_TOOLWINDOW) == 0, "APPWINDOW set, TOOLWINDOW clear");
    ctx.check((style & WS_EX_TOPMOST) != 0, "other extended styles kept");
    ctx.check(give_taskbar_button({reinterpret_cast<std::uintptr_t>(tool)}) == TaskbarOutcome::AlreadyPresent,
              "a second call has nothing to do");

    HWND owner = make_window(L"owner", WS_POPUP, WS_EX_TOOLWINDOW);
    // With WS_CHILD the owner argument becomes the parent. The child has no tool style itself, so
    // StyleChanged can only come from climbing to the top-level window.
    HWND child = make_window(L"child", WS_CHILD, 0, owner);
    ctx.check(give_taskbar_button({reinterpret_cast<std::uintptr_t>(child)}) == TaskbarOutcome::StyleChanged,
              "a child's call rewrites its parent");
    ctx.check((GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0, "the parent gained APPWINDOW");
    ctx.check(give_taskbar_button({0}) == TaskbarOutcome::Failed, "no window fails");

    HWND plain = make_window(L"plain", WS_POPUP, 0);
    ctx.check(give_taskbar_button({reinterpret_cast<std::uintptr_t>(plain)}) == TaskbarOutcome::AlreadyPresent,
              "an unowned window that is no tool window needs no hide-and-show");
    ctx.check((GetWindowLongPtrW(plain, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0, "yet it is given APPWINDOW");
    DestroyWindow(plain);
    // The child goes before its parent: destroying a parent destroys its children too, and the
    // child's handle would then be stale.
    DestroyWindow(child);
    DestroyWindow(owner);
    DestroyWindow(tool);
    pump_messages();
}

// Returning nonzero keeps the enumeration going. A family is reported once per character set it
// supports, and the set folds those repeats into one name.
int CALLBACK collect_family(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM into) {
    reinterpret_cast<std::set<std::wstring>*>(into)->insert(font->lfFaceName);
    return 1;
}

// DEFAULT_CHARSET with the empty face name left by the zeroed structure asks for every family in
// every character set.
std::set<std::wstring> font_families(HDC dc) {
    std::set<std::wstring> families;
    LOGFONTW any{};
    any.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &any, collect_family, reinterpret_cast<LPARAM>(&families), 0);
    return families;
}

void private_font_becomes_usable(Context& ctx) {
    wchar_t value[32768];
    // The call gives 0 for an unset variable and the needed size when the buffer is too small.
    // Both end up as an empty path, which the check below reports.
    const DWORD length = GetEnvironmentVariableW(L"VEYRA2_WT_FONT", value, 32768);
    const fs::path font(std::wstring(value, length < 32768 ? length : 0));
    if (!ctx.check(!font.empty() && fs::exists(font), "VEYRA2_WT_FONT names a TTF")) return;

    HDC dc = GetDC(nullptr);
    // The case does not know the font's family name, so it finds it by comparing the families
    // listed before and after the registration.
    const std::set<std::wstring> before = font_families(dc);
    register_private_font(font);
    register_private_font(font.parent_path() / "missing.ttf");  // ignored, must not throw
    const std::set<std::wstring> after = font_families(dc);
    std::vector<std::wstring> added;
    for (const auto& family : after) {
        if (!before.contains(family)) added.push_back(family);
    }
    // A face the system already has (a host font under Wine) adds no family, and Wine loads no
    // second copy of it, so then nothing can show the registration.
    if (added.empty()) {
        ReleaseDC(nullptr, dc);
        // The flags must match those of the registration for the removal to find it. The result
        // only changes the wording of the note; it does not fail the case.
        const bool removed = RemoveFontResourceExW(font.c_str(), FR_PRIVATE, nullptr) != 0;
        ctx.note(std::string("not shown: the font's family was already known to the system") +
                 (removed ? "" : ", and this system kept no private copy of it"));
        return;
    }
    LOGFONTW wanted{};
    wanted.lfHeight = -24;
    // Copies at most LF_FACESIZE - 1 characters; the structure was zeroed, so the last one stays a
    // terminator.
    wcsncpy(wanted.lfFaceName, added.front().c_str(), LF_FACESIZE - 1);
    HFONT handle = CreateFontIndirectW(&wanted);
    HGDIOBJ previous = SelectObject(dc, handle);
    wchar_t face[LF_FACESIZE] = {};
    // GDI substitutes another font when it cannot match a name, so a valid handle proves nothing.
    // The face name of the selected font shows which one was really chosen.
    GetTextFaceW(dc, LF_FACESIZE, face);
    ctx.check(added.front() == face, "CreateFont picks it: " + narrow(face));
    // The old font goes back in first, because a font must not be deleted while it is selected
    // into a device context.
    SelectObject(dc, previous);
    DeleteObject(handle);
    ReleaseDC(nullptr, dc);
    ctx.check(RemoveFontResourceExW(font.c_str(), FR_PRIVATE, nullptr) != 0, "it was registered privately");
}

constexpr wchar_t internet_settings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Writes the current user's settings directly. A null server deletes the value, which gives the
// rows a missing server as distinct from an empty one.
void set_proxy(DWORD enable, const wchar_t* server) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, internet_settings, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable), sizeof enable);
    if (server == nullptr) {
        RegDeleteValueW(key, L"ProxyServer");
    } else {
        // The size is in bytes and counts the terminator: "proxy.lan:8080" has 14 characters, so
        // 15 * 2 = 30 bytes.
        RegSetValueExW(key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server),
                       static_cast<DWORD>((wcslen(server) + 1) * sizeof(wchar_t)));
    }
    RegCloseKey(key);
}

void internet_proxy_settings(Context& ctx) {
    using Proxy = std::optional<std::string>;
    // As written by `wine reg add` before the program started.
    ctx.check(internet_settings_proxy("http") == Proxy("127.0.0.1:3128"), "http from the prefix's registry");
    // These two checks have to stay ahead of the loop, which overwrites the values they expect.
    ctx.check(internet_settings_proxy("https") == Proxy("127.0.0.1:3129"), "https from the prefix's registry");

    struct Row {
        DWORD enable;
        const wchar_t* server;
        Proxy http;
        Proxy https;
    };
    // The rows cover one server for all schemes, a list per scheme, a list that names neither
    // scheme, a server left behind while the proxy is off, and a proxy turned on with no server.
    const Row rows[] = {
        {1, L"proxy.lan:8080", "proxy.lan:8080", "proxy.lan:8080"},
        {1, L"http=h1:1;https=h2:2;ftp=h3:3", "h1:1", "h2:2"},
        {1, L"ftp=h3:3", std::nullopt, std::nullopt},
        {0, L"proxy.lan:8080", std::nullopt, std::nullopt},
        {1, nullptr, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        set_proxy(row.enable, row.server);
        const std::string label = std::to_string(row.enable) + " " + (row.server ? narrow(row.server) : "(none)");
        ctx.check(internet_settings_proxy("http") == row.http, "http for " + label);
        ctx.check(internet_settings_proxy("https") == row.https, "https for " + label);
    }
    // Leaves the proxy off and the server value deleted, so the registry has to be written again
    // before another run can pass the first two checks.
    set_proxy(0, nullptr);
}

void identity_and_description(Context& ctx) {
    set_app_identity("Veyra2.Launcher");
    ctx.check(app_identity() == "Veyra2.Launcher", "identity remembered");
    PWSTR given = nullptr;
    // The shell is asked as well, since the check above could pass on a remembered string alone.
    // If the query fails, this part is skipped without failing the case.
    if (SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&given)) && given != nullptr) {
        ctx.check(std::wstring(given) == L"Veyra2.Launcher", "and told to the shell");
        CoTaskMemFree(given);
    }
    const std::string os = os_description();
    // rfind with position 0 can match only at the start, so it is a prefix test.
    ctx.check(os.rfind("Windows ", 0) == 0 && os.find('.') != std::string::npos, "os description: " + os);
    ctx.check(ui_font_file(FontWeight::Bold).filename() == "segoeuib.ttf", "bold interface face");
}

// The anonymous namespace gives this object internal linkage, so it can share its name with the
// table in text_wtest.cpp.
const Register cases({
    {"window: one instance between two processes, the running one focused", single_instance_between_processes},
    {"window: a name made by an administrator's launcher counts as taken", single_instance_when_the_name_refuses_this_user},
    {"window: the taskbar style is rewritten on the top-level window", taskbar_style_rewritten},
    {"window: a private font becomes usable by this process", private_font_becomes_usable},
    {"window: the Internet settings proxy per scheme", internet_proxy_settings},
    {"window: application identity and system description", identity_and_description},
});

}  // namespace
}  // namespace veyra::wtest
