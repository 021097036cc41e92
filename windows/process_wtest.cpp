// Starting a detached process: its own arguments, environment and working folder, hidden; and the
// request that starts the swapper through the system's command interpreter.
#include <windows.h>

#include <sstream>

#include "platform/platform.hpp"
#include "test_runner.hpp"
#include "wtest_support.hpp"

namespace veyra::wtest {
namespace {

using namespace veyra::platform;
namespace fs = std::filesystem;

// Returns what follows the prefix on each matching line, in file order, so comparing the result
// with a vector checks values, order and count together. A bare "arg=" line gives an empty string,
// which is how an empty argument stays visible.
std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

void detached_child_gets_its_own_setup(Context& ctx) {
    const fs::path work = ctx.temp_dir() / "work folder \u00e9";
    fs::create_directories(work);
    const fs::path report = ctx.temp_dir() / "seen.txt";

    SetEnvironmentVariableW(L"VEYRA2_WT_DROPPED", L"parent only");
    Environment env = current_environment();
    std::erase_if(env, [](const auto& entry) { return entry.first == "VEYRA2_WT_DROPPED"; });
    env = with_variable(env, "VEYRA2_LAUNCHER", "1");
    // Quotes, a letter outside ASCII and %PATH% share one value; the later check expects the same
    // bytes back, so nothing on the way may expand or re-encode them.
    env = with_variable(env, "VEYRA2_WT_TEXT", "ol\xc3\xa1 \"quoted\" %PATH%");
    SetEnvironmentVariableW(L"VEYRA2_WT_DROPPED", nullptr);

    SpawnRequest request;
    request.program = Context::program_dir() / "veyra2_wt_child.exe";
    // Each entry breaks a different quoting mistake: a space splits a bare word, an inner quote
    // ends a quoted one, a trailing backslash can escape the closing quote, an empty string
    // vanishes unless quoted, and the last is one letter in two UTF-8 bytes.
    const std::vector<std::string> tricky = {"with space", "quote\"in", "ends\\", "", "\xc3\xa7"};
    request.arguments = {"--record", path_to_utf8(report)};
    request.arguments.insert(request.arguments.end(), tricky.begin(), tricky.end());
    request.working_dir = work;
    request.environment = env;
    request.console = ConsoleWindow::Hidden;

    const SpawnResult started = spawn_detached(request);
    // Without a started child there is no report to wait for, so the case ends here and the log
    // holds one cause instead of a string of follow-on failures.
    if (!ctx.check(started.started, "started: " + started.error)) return;
    if (!ctx.check(wait_for_file(report), "the child wrote its report in time")) return;
    const std::string seen = read_file(report);
    ctx.check(lines_with(seen, "arg=") == tricky, "arguments arrive exactly");
    const auto cwd = lines_with(seen, "cwd=");
    // The size test comes first because cwd[0] is only valid when a line was found. Comparing with
    // fs::equivalent accepts another spelling of the same folder.
    ctx.check(cwd.size() == 1 && fs::equivalent(path_from_utf8(cwd[0]), work), "working folder is the requested one");
    ctx.check(lines_with(seen, "show=") == std::vector<std::string>{"hidden"}, "asked to start hidden");
    const auto vars = lines_with(seen, "env=");
    auto has = [&](const std::string& entry) { return std::find(vars.begin(), vars.end(), entry) != vars.end(); };
    ctx.check(has("VEYRA2_LAUNCHER=1"), "added variable present");
    ctx.check(has("VEYRA2_WT_TEXT=ol\xc3\xa1 \"quoted\" %PATH%"), "value passed verbatim, UTF-8 intact");
    bool dropped = false;
    for (const auto& entry : vars) dropped = dropped || entry.rfind("VEYRA2_WT_DROPPED=", 0) == 0;
    ctx.check(!dropped, "a variable left out of the request is not inherited");

    // Everything but the program is copied from the request that just worked, so a refusal can
    // only come from the missing file.
    SpawnRequest missing = request;
    missing.program = Context::program_dir() / "no such program.exe";
    const SpawnResult refused = spawn_detached(missing);
    ctx.check(!refused.started && !refused.error.empty(), "a missing program is reported, with the system's text");
}

void script_request_uses_system_cmd(Context& ctx) {
    // Nothing is run or created here; only the request is inspected. The folder name is full of
    // characters cmd acts on, so it may travel as the working folder but not inside the arguments.
    const fs::path script = ctx.temp_dir() / "A^B a,b;c=d (100%) !x!" / "_launcher_update" / "apply.bat";
    const SpawnRequest request = script_start_request(script);
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    ctx.check(request.program == fs::path(std::wstring(system, length)) / L"cmd.exe", "cmd.exe of the system folder");
    ctx.check(request.arguments == std::vector<std::string>{"/d", "/v:off", "/c", ".\\apply.bat"},
              "/d /v:off /c and the script's file name, no folder");
    ctx.check(request.console == ConsoleWindow::Hidden && request.working_dir == script.parent_path(),
              "hidden, in the script's folder");
    ctx.check(swapper_script_name() == "apply.bat" && script_kind() == ScriptKind::Batch, "a batch script");
}

// Constructing this object at namespace scope is what adds the cases to the runner's table.
const Register cases({
    {"process: a detached child gets its arguments, environment and folder, hidden",
     detached_child_gets_its_own_setup},
    {"process: the swapper starts through the system's cmd", script_request_uses_system_cmd},
});

}  // namespace
}  // namespace veyra::wtest
