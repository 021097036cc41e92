// The swapper batch file, written exactly as the self-update writes it, run by the real cmd in a
// temporary launcher folder. Wine's own robocopy is a stub that fails every copy, so most cases
// put a stand-in first on the search path; one case keeps Wine's and goes down the failed-stage
// path. The launcher's executable is the test child, which on start records its own size beside
// itself, telling the old copy from the new one.
#include <windows.h>

#include <thread>

#include "platform/platform.hpp"
#include "platform/win32/command_line.hpp"
#include "platform/win32/wide.hpp"
#include "selfupdate/swapper_script.hpp"
#include "test_runner.hpp"
#include "wtest_support.hpp"

namespace veyra::wtest {
namespace {

namespace fs = std::filesystem;

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

struct Waits {
    int checks = 20;
    int pings = 1;  // one echo request returns at once
};

// The script as written for the running name `exe`, with the waits shortened.
std::string short_script(Waits waits, std::string_view exe = "Veyra 2.exe") {
    std::string text = selfupdate::swapper_script(platform::ScriptKind::Batch, exe);
    text = replaced(text, "set \"WAIT_CHECKS=80\"\r\n", "set \"WAIT_CHECKS=" + std::to_string(waits.checks) + "\"\r\n");
    return replaced(text, "set \"PAUSE_PINGS=2\"\r\n", "set \"PAUSE_PINGS=" + std::to_string(waits.pings) + "\"\r\n");
}

// Wine 8's robocopy is a stub, its tasklist lists nothing and its find rejects /i; the stand-ins
// do what the script needs of them, so that its own logic runs under the real cmd.
enum class Tools { StandIns, Wine };
enum class Package { Complete, WithoutExe };
// Executable: held without sharing, so that neither a copy over it nor a start of it succeeds.
// ExecutableWrites: held for reading, sharing reads: copies over it fail, starts succeed.
enum class Lock { None, Executable, ExecutableWrites, RuntimeFile };

struct Layout {
    fs::path app;
    fs::path upd;
    fs::path exe;  // the launcher's executable in app
    std::uintmax_t old_size = 0;
    std::uintmax_t new_size = 0;
};

Layout make_layout(const fs::path& app, Package package, Waits waits = {}, std::string_view exe = "Veyra 2.exe") {
    const fs::path child = Context::program_dir() / "veyra2_wt_child.exe";
    const fs::path exe_name = platform::path_from_utf8(exe);
    Layout layout{app, app / "_launcher_update", app / exe_name};
    fs::create_directories(app / "_internal");
    fs::create_directories(layout.upd / "new" / "_internal" / "sub");
    fs::copy_file(child, layout.exe);
    write_file(app / "_internal" / "veyra2.dll", "old runtime");
    write_file(layout.upd / "new" / "_internal" / "veyra2.dll", "new runtime");
    write_file(layout.upd / "new" / "_internal" / "sub" / "data.txt", "nested");
    // The new executable differs from the old by trailing bytes the loader ignores.
    const std::string bytes = read_file(child) + "new version trailer";
    if (package == Package::Complete) write_file(layout.upd / "new" / exe_name, bytes);
    write_file(layout.upd / "new" / "Drovane.exe", bytes);
    write_file(layout.upd / "apply.bat", short_script(waits, exe));
    layout.old_size = fs::file_size(layout.exe);
    layout.new_size = bytes.size();
    return layout;
}

// Runs `cmd /c apply.bat` as the self-update starts it and waits for the script to end.
bool run_swapper(Context& ctx, const Layout& layout, Tools tools) {
    std::wstring saved(32768, L'\0');
    saved.resize(GetEnvironmentVariableW(L"PATH", saved.data(), static_cast<DWORD>(saved.size())));
    if (tools == Tools::StandIns) {
        const fs::path folder = ctx.temp_dir();
        for (const char* tool : {"robocopy", "tasklist", "find"})
            fs::copy_file(Context::program_dir() / ("veyra2_wt_" + std::string(tool) + ".exe"),
                          folder / (std::string(tool) + ".exe"));
        SetEnvironmentVariableW(L"PATH", (folder.native() + L";" + saved).c_str());
        // Wine prefers its own build of a program it ships over a file of the same name.
        SetEnvironmentVariableW(L"WINEDLLOVERRIDES", L"robocopy.exe,tasklist.exe,find.exe=n");
    }
    const platform::SpawnRequest request = platform::script_start_request(layout.upd / "apply.bat");
    std::vector<std::wstring> arguments;
    for (const std::string& argument : request.arguments) arguments.push_back(platform::win32::to_wide(argument));
    const std::wstring line = platform::win32::command_line(request.program.native(), arguments);
    const Finished run = run_and_wait(line, request.working_dir);
    SetEnvironmentVariableW(L"PATH", saved.c_str());
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", nullptr);
    return ctx.check(run.started && run.ended, "the script ran to its end");
}

std::string log_of(const Layout& layout) { return read_file(layout.app / "veyra2-launcher.log"); }

bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The relaunched executable's size, or 0 when nothing was started within the wait limit.
std::uintmax_t relaunched_size(const Layout& layout) {
    if (!wait_for_file(layout.app / "relaunched.txt")) return 0;
    Sleep(200);  // the marker is tiny, but let its writer close it
    return std::stoull("0" + read_file(layout.app / "relaunched.txt"));
}

// Whether this cmd expands `for %%F in ("folder\*.x")`, which the script uses for other names.
bool cmd_expands_quoted_wildcards(Context& ctx) {
    const fs::path dir = ctx.temp_dir();
    write_file(dir / "one.probe", "");
    write_file(dir / "probe.bat", "@for %%F in (\"%~dp0*.probe\") do @echo %%~nxF>\"%~dp0seen.txt\"\r\n");
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    run_and_wait(quoted(fs::path(std::wstring(system, length)) / L"cmd.exe") + L" /c " + quoted(dir / "probe.bat"),
                 dir);
    return read_file(dir / "seen.txt").find("one.probe") != std::string::npos;
}

void script_bytes(Context& ctx) {
    const std::string text = selfupdate::swapper_script(platform::ScriptKind::Batch, "Veyra 2.exe");
    bool crlf = true;
    bool ascii = true;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\n') crlf = crlf && at > 0 && text[at - 1] == '\r';
        ascii = ascii && static_cast<unsigned char>(text[at]) < 0x80;
    }
    ctx.check(ascii, "ASCII only");
    ctx.check(crlf, "every line ends in CR LF");
    ctx.check(has(text, "set \"EXE=Veyra 2.exe\"\r\n") && has(text, "set \"WAIT_CHECKS=80\"\r\n") &&
                  has(text, "set \"PAUSE_PINGS=2\"\r\n"),
              "name filled in; the waits the tests shorten are where they expect them");
}

void successful_swap(Context& ctx) {
    const Layout layout = make_layout(ctx.temp_dir() / "Veyra 2", Package::Complete);
    if (!run_swapper(ctx, layout, Tools::StandIns)) return;
    const std::string log = log_of(layout);
    ctx.check(has(log, "swapper: iniciado") && has(log, "swapper: update aplicado com sucesso"), "log: " + log);
    ctx.check(read_file(layout.app / "_internal" / "veyra2.dll") == "new runtime", "new runtime folder in place");
    ctx.check(read_file(layout.app / "_internal" / "sub" / "data.txt") == "nested", "with its subfolders");
    ctx.check(fs::file_size(layout.app / "Veyra 2.exe") == layout.new_size, "new executable in place");
    const bool others_copied =
        fs::exists(layout.app / "Drovane.exe") && fs::file_size(layout.app / "Drovane.exe") == layout.new_size;
    if (!others_copied) {
        if (ctx.check(!cmd_expands_quoted_wildcards(ctx), "the other name of the program is copied too"))
            ctx.note("other names not copied: this cmd does not expand a quoted wildcard in for");
    }
    ctx.check(!fs::exists(layout.app / "_internal.stage") && !fs::exists(layout.app / "_internal.old"),
              "no stage or old folder left");
    ctx.check(fs::exists(layout.upd / "new" / "Veyra 2.exe"), "the work folder stays");
    ctx.check(relaunched_size(layout) == layout.new_size, "the new launcher is started");
}

// Whether a folder holding a file that is open (without delete sharing) refuses to be renamed, as
// on Windows.
bool folder_rename_blocked_by_open_file(Context& ctx) {
    const fs::path dir = ctx.temp_dir();
    fs::create_directories(dir / "folder");
    write_file(dir / "folder" / "file", "x");
    HANDLE held = CreateFileW((dir / "folder" / "file").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    const bool moved = MoveFileExW((dir / "folder").c_str(), (dir / "moved").c_str(), 0) != 0;
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    return !moved;
}

// A process with the launcher's image name, started from another folder: the script must wait for
// every such process, wherever it runs from.
struct RunningLauncher {
    HANDLE process = nullptr;

    RunningLauncher(Context& ctx, DWORD linger_ms) {
        const fs::path elsewhere = ctx.temp_dir() / "elsewhere";
        fs::create_directories(elsewhere);
        fs::copy_file(Context::program_dir() / "veyra2_wt_child.exe", elsewhere / "Veyra 2.exe");
        std::wstring line = quoted(elsewhere / "Veyra 2.exe") + L" --linger " + std::to_wstring(linger_ms);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, elsewhere.c_str(), &startup,
                           &info)) {
            CloseHandle(info.hThread);
            process = info.hProcess;
        }
    }
    ~RunningLauncher() {
        if (process == nullptr) return;
        TerminateProcess(process, 0);
        WaitForSingleObject(process, wait_limit_ms);
        CloseHandle(process);
    }
    bool ended() const { return process != nullptr && WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }
};

void waits_for_the_launcher(Context& ctx) {
    {
        // Never ends: after the last check one abort line, nothing changed, nothing started.
        const RunningLauncher running(ctx, wait_limit_ms);
        ctx.check(running.process != nullptr, "a launcher is running");
        const Layout layout = make_layout(ctx.temp_dir() / "Veyra 2", Package::Complete, Waits{2, 1});
        if (run_swapper(ctx, layout, Tools::StandIns)) {
            const std::string log = log_of(layout);
            ctx.check(has(log, "swapper: launcher nao fechou em 40s, abortando") && !has(log, "sucesso"),
                      "still running: log: " + log);
            ctx.check(read_file(layout.app / "_internal" / "veyra2.dll") == "old runtime" &&
                          fs::file_size(layout.app / "Veyra 2.exe") == layout.old_size &&
                          !fs::exists(layout.app / "_internal.stage"),
                      "still running: nothing changed");
            ctx.check(!fs::exists(layout.app / "relaunched.txt"), "still running: nothing started");
        }
    }
    {
        // Ends while the script waits (pauses of about a second): the swap follows, never before.
        const RunningLauncher running(ctx, 3000);
        ctx.check(running.process != nullptr, "a launcher is running");
        const Layout layout = make_layout(ctx.temp_dir() / "Veyra 2", Package::Complete, Waits{60, 2});
        if (run_swapper(ctx, layout, Tools::StandIns)) {
            ctx.check(running.ended(), "the script went on only once the launcher had ended");
            ctx.check(has(log_of(layout), "swapper: update aplicado com sucesso"), "then swapped: " + log_of(layout));
        }
    }
}

void failures_keep_the_old_pair(Context& ctx) {
    struct Row {
        const char* name;
        Tools tools;
        Package package;
        Lock lock;
        const char* logged;
        bool relaunch;
    };
    const Row rows[] = {
        {"Wine's robocopy fails the stage", Tools::Wine, Package::Complete, Lock::None,
         "swapper: robocopy stage falhou err=16", true},
        {"package without the executable", Tools::StandIns, Package::WithoutExe, Lock::None,
         "swapper: pacote novo incompleto, abortando", true},
        // The running executable held without sharing: every copy over it fails.
        {"executable locked", Tools::StandIns, Package::Complete, Lock::Executable,
         "swapper: exe travado, revertendo o par", false},
        // A file of the runtime folder held open: the folder cannot be moved aside.
        {"runtime folder in use", Tools::StandIns, Package::Complete, Lock::RuntimeFile,
         "swapper: _internal travado, mantendo versao atual", true},
    };
    for (const Row& row : rows) {
        const std::string label = std::string(row.name) + ": ";
        if (row.lock == Lock::RuntimeFile && !folder_rename_blocked_by_open_file(ctx)) {
            ctx.note(label + "not run: this system renames a folder even while a file in it is open");
            continue;
        }
        const Layout layout = make_layout(ctx.temp_dir() / "Veyra 2", row.package);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (row.lock == Lock::Executable)
            held = CreateFileW((layout.app / "Veyra 2.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        if (row.lock == Lock::RuntimeFile)
            held = CreateFileW((layout.app / "_internal" / "veyra2.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        const bool ran = run_swapper(ctx, layout, row.tools);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        if (!ran) continue;
        const std::string log = log_of(layout);
        ctx.check(has(log, "swapper: iniciado") && has(log, row.logged), label + "log: " + log);
        ctx.check(!has(log, "sucesso"), label + "no success line");
        ctx.check(read_file(layout.app / "_internal" / "veyra2.dll") == "old runtime", label + "old runtime kept");
        ctx.check(fs::file_size(layout.app / "Veyra 2.exe") == layout.old_size, label + "old executable kept");
        ctx.check(!fs::exists(layout.app / "_internal.stage") && !fs::exists(layout.app / "_internal.old"),
                  label + "no stage or old folder left");
        if (row.relaunch) ctx.check(relaunched_size(layout) == layout.old_size, label + "the old launcher restarts");
    }
}

// Folder names holding what cmd would act on if a path reached it the wrong way: a caret, which
// `call` doubles even between quotes; the separators ",", ";" and "=", which end an unquoted word;
// "&" and parentheses on the line that starts the script; a lone "!" and a pair around one of the
// script's own variable names, which delayed expansion eats; "%", likewise; letters outside ASCII,
// which the ASCII batch file cannot hold. The swap, and a rollback through both retry routines,
// must find every path, log in that folder and restart its launcher under the name it ran as.
void folder_names_cmd_would_expand(Context& ctx) {
    struct Row {
        const char* folder;  // UTF-8
        const char* exe;
        Lock lock;
    };
    const char* const plain = "Veyra 2.exe";
    const Row rows[] = {
        {"A^B", plain, Lock::None},
        {"A^B", plain, Lock::ExecutableWrites},
        {"a,b", plain, Lock::None},
        {"a;b", plain, Lock::None},
        {"a=b", plain, Lock::None},
        {"V & C (100%)", plain, Lock::None},
        {"V & C (100%)", plain, Lock::ExecutableWrites},
        {"!x!", plain, Lock::None},
        {"Veyra!2 !EXE!", plain, Lock::ExecutableWrites},
        {"Jogos 100%! %APP%", plain, Lock::None},
        {"Jogos S\xC3\xA3o \xC3\x87 \xD0\x96 \xE6\x97\xA5", plain, Lock::None},
        {"Jogos S\xC3\xA3o \xC3\x87 \xD0\x96 \xE6\x97\xA5", plain, Lock::ExecutableWrites},
        // A browser's second download keeps its own name through the swap and the rollback.
        {"Jogos (x) & Cia", "Veyra 2 (1).exe", Lock::None},
        {"Jogos (x) & Cia", "Veyra 2 (1).exe", Lock::ExecutableWrites},
    };
    for (const Row& row : rows) {
        const bool swapped = row.lock == Lock::None;
        const std::string label = std::string(row.folder) + " / " + row.exe + (swapped ? ", swap: " : ", rollback: ");
        const Layout layout =
            make_layout(ctx.temp_dir() / platform::path_from_utf8(row.folder), Package::Complete, {}, row.exe);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (row.lock == Lock::ExecutableWrites)
            held = CreateFileW(layout.exe.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool ran = run_swapper(ctx, layout, Tools::StandIns);
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        if (!ran) continue;
        const std::string log = log_of(layout);
        const char* logged = swapped ? "swapper: update aplicado com sucesso" : "swapper: exe travado, revertendo o par";
        ctx.check(has(log, "swapper: iniciado") && has(log, logged) && (swapped || !has(log, "sucesso")),
                  label + "log in the folder: " + log);
        const std::uintmax_t size = swapped ? layout.new_size : layout.old_size;
        ctx.check(read_file(layout.app / "_internal" / "veyra2.dll") == (swapped ? "new runtime" : "old runtime") &&
                      fs::file_size(layout.exe) == size,
                  label + (swapped ? "new pair in place" : "old pair kept"));
        ctx.check(!fs::exists(layout.app / "_internal.stage") && !fs::exists(layout.app / "_internal.old"),
                  label + "no stage or old folder left");
        ctx.check(!fs::exists(layout.app / "Veyra 2.exe") || layout.exe.filename() == "Veyra 2.exe",
                  label + "no executable under another name");
        ctx.check(relaunched_size(layout) == size, label + "the launcher in that folder restarts");
    }
}

// The launcher's folder is gone by the time the launcher has ended: the folder that holds it was
// renamed (Wine, unlike Windows, allows it while a process works inside). The script stops there,
// renaming nothing and starting nothing.
void a_folder_it_cannot_enter_is_left_alone(Context& ctx) {
    const RunningLauncher running(ctx, 8000);
    if (!ctx.check(running.process != nullptr, "a launcher is running")) return;
    const fs::path games = ctx.temp_dir() / "Jogos";
    const Layout layout = make_layout(games / "Veyra 2", Package::Complete, Waits{60, 2});
    const fs::path moved_games = games.parent_path() / "Jogos movidos";
    const fs::path moved = moved_games / "Veyra 2";
    bool renamed = false;
    std::thread mover([&] {
        // Once the script has started in the folder and waits for the launcher.
        for (int i = 0; i < 100 && !has(log_of(layout), "swapper: iniciado"); ++i) Sleep(100);
        renamed = MoveFileExW(games.c_str(), moved_games.c_str(), 0) != 0;
    });
    const bool ran = run_swapper(ctx, layout, Tools::StandIns);
    mover.join();
    if (!renamed) {
        ctx.note("a folder it cannot enter: not run: this system keeps a folder from being renamed while a process works in it");
        return;
    }
    if (!ran) return;
    ctx.check(running.ended(), "the script waited for the launcher");
    const std::string log = read_file(moved / "veyra2-launcher.log");
    ctx.check(has(log, "swapper: iniciado") && !has(log, "swapper: update") && !has(log, "travado"),
              "the script had started in that folder, and went no further: " + log);
    ctx.check(read_file(moved / "_internal" / "veyra2.dll") == "old runtime" &&
                  fs::file_size(moved / layout.exe.filename()) == layout.old_size,
              "the old pair is untouched");
    ctx.check(!fs::exists(moved / "_internal.old") && !fs::exists(moved / "_internal.stage") &&
                  !fs::exists(moved / "_launcher_update" / "_internal.stage"),
              "nothing staged or renamed");
    ctx.check(!fs::exists(games), "nothing was made at the old place");
    Sleep(2000);
    ctx.check(!fs::exists(moved / "relaunched.txt") && !fs::exists(layout.app / "relaunched.txt"), "nothing started");
}

// Started by hand from another folder (a prompt elsewhere), the script finds no work folder of its
// own above its working folder and stops: a launcher pair there is neither swapped nor started.
void started_elsewhere_it_touches_nothing(Context& ctx) {
    const Layout layout = make_layout(ctx.temp_dir() / "Veyra 2", Package::Complete);
    const Layout other = make_layout(ctx.temp_dir() / "Other", Package::Complete);
    fs::remove_all(other.upd);
    const fs::path cwd = other.app / "sub";
    fs::create_directories(cwd);
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    const Finished run =
        run_and_wait(quoted(fs::path(std::wstring(system, length)) / L"cmd.exe") + L" /d /c " + quoted(layout.upd / "apply.bat"), cwd);
    if (!ctx.check(run.started && run.ended, "the script ran to its end")) return;
    Sleep(1000);
    ctx.check(!fs::exists(other.app / "veyra2-launcher.log") && !fs::exists(layout.app / "veyra2-launcher.log"),
              "no log line anywhere");
    ctx.check(read_file(other.app / "_internal" / "veyra2.dll") == "old runtime" &&
                  !fs::exists(other.app / "_internal.stage") && !fs::exists(other.app / "relaunched.txt"),
              "the pair in the folder above is untouched and not started");
    ctx.check(read_file(layout.app / "_internal" / "veyra2.dll") == "old runtime", "its own pair is untouched");
}

const Register cases({
    {"swapper: started outside its work folder it touches nothing", started_elsewhere_it_touches_nothing},
    {"swapper: the batch file is ASCII with CR LF", script_bytes},
    {"swapper: a complete package is swapped in and started", successful_swap},
    {"swapper: every failure keeps the old pair", failures_keep_the_old_pair},
    {"swapper: a folder name with ^ , ; = ( ) & ! % or non-ASCII letters keeps every path",
     folder_names_cmd_would_expand},
    {"swapper: a folder it cannot enter is left alone", a_folder_it_cannot_enter_is_left_alone},
    {"swapper: waits for every process of the launcher's name", waits_for_the_launcher},
});

}  // namespace
}  // namespace veyra::wtest
