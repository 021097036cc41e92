#include "selfupdate/housekeeping.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "net/error_log.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace veyra::selfupdate {

namespace {

using std::filesystem::path;

// The names that mark a shortcut as the launcher's own, as a shortcut file stores them: UTF-16LE
// in its string section, ASCII (the ANSI code page) in its link target.
const std::array<std::string, 4>& launcher_name_bytes() {
    static const std::array<std::string, 4> needles = [] {
        auto utf16le = [](std::string_view ascii) {
            std::string out;
            for (char c : ascii) {
                out += c;
                out += '\0';
            }
            return out;
        };
        return std::array<std::string, 4>{utf16le("Veyra 2.exe"), utf16le("Drovane.exe"), "Veyra 2.exe", "Drovane.exe"};
    }();
    return needles;
}

bool names_the_launcher(std::string_view bytes) {
    const auto& needles = launcher_name_bytes();
    return std::any_of(needles.begin(), needles.end(),
                       [&](const std::string& needle) { return bytes.find(needle) != std::string_view::npos; });
}

std::string read_head(const path& file, std::size_t limit) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::filesystem::filesystem_error("cannot open", file, std::make_error_code(std::errc::io_error));
    std::string bytes(limit, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(limit));
    if (in.bad()) throw std::filesystem::filesystem_error("cannot read", file, std::make_error_code(std::errc::io_error));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool exists_as_anything(const path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

bool is_regular(const path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// Absolute and normalised the way Windows compares paths: case folded, and backslashes there.
std::string comparable(const path& p) {
    std::string text = platform::path_to_utf8(std::filesystem::absolute(p).lexically_normal());
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#ifdef _WIN32
        if (c == '/') c = '\\';
#endif
    }
    return text;
}

// The same file as the running executable, by name or by identity (a game folder reached through
// a link names the executable differently, and deleting it here would succeed).
bool is_running_executable(const path& file, const std::string& running_text, const path& running) {
    if (comparable(file) == running_text) return true;
    std::error_code ec;
    return std::filesystem::equivalent(file, running, ec) && !ec;
}

bool refused_for_rights(const std::filesystem::filesystem_error& failure) {
    return failure.code() == std::errc::permission_denied || failure.code() == std::errc::operation_not_permitted ||
           failure.code() == std::errc::read_only_file_system;
}

void migrate_shortcut(const path& desktop, const HousekeepingContext& context, bool shared) {
    const path old_shortcut = desktop / OLD_SHORTCUT;
    const path new_shortcut = desktop / platform::path_from_utf8(NEW_SHORTCUT);
    if (!is_regular(old_shortcut) || exists_as_anything(new_shortcut)) return;

    if (!names_the_launcher(read_head(old_shortcut, SHORTCUT_READ_LIMIT))) return;

    // Only the name changes: re-creating the shortcut would need the shell's interfaces.
    try {
        context.rename(old_shortcut, new_shortcut);
    } catch (const std::filesystem::filesystem_error& failure) {
        // The public desktop belongs to the machine's administrators: a player may read it, and
        // that a launcher run by one cannot rename there is no failure worth a line.
        if (shared && refused_for_rights(failure)) return;
        throw;
    }
    context.log("atalho migrado", nullptr, "Drovane.lnk -> Veyra 2.lnk em " + platform::path_to_utf8(desktop));
}

}  // namespace

HousekeepingContext launcher_housekeeping_context() {
    HousekeepingContext context;
    context.run_kind = run_kind();
    context.desktop = [] { return _pasta_desktop(); };
    context.public_desktop = [] { return platform::public_desktop_dir(); };
    context.rename = [](const path& from, const path& to) { std::filesystem::rename(from, to); };
    context.running_executable = [] { return platform::executable_path(); };
    context.log = [](std::string_view contexto, const std::exception* failure, std::string_view extra) {
        net::log_erro(contexto, failure, extra);
    };
    return context;
}

std::optional<std::filesystem::path> _pasta_desktop() {
    try {
        return platform::desktop_dir();
    } catch (...) {
        return std::nullopt;
    }
}

void migrar_atalho_desktop(const HousekeepingContext& context) {
    if (context.run_kind != RunKind::Packaged) return;
    try_or_log(context.log, "migrar atalho", {}, [&] {
        if (const std::optional<path> desktop = context.desktop()) migrate_shortcut(*desktop, context, false);
    });
    if (!context.public_desktop) return;
    try_or_log(context.log, "migrar atalho", {}, [&] {
        if (const std::optional<path> shared = context.public_desktop()) migrate_shortcut(*shared, context, true);
    });
}

void migrar_atalho_desktop() { migrar_atalho_desktop(launcher_housekeeping_context()); }

void faxina_heranca_drovane(const std::filesystem::path& root, const HousekeepingContext& context) {
    if (context.run_kind != RunKind::Packaged) return;
    try_or_log(context.log, "faxina heranca Drovane", {}, [&] {
        if (!is_regular(root / platform::path_from_utf8(CLIENT_EXE))) return;

        const path running = context.running_executable();
        const std::string running_text = comparable(running);
        for (std::string_view name : EXES_HERANCA_DROVANE) {
            const path file = root / platform::path_from_utf8(name);
            if (!is_regular(file) || is_running_executable(file, running_text, running)) continue;
            // A file in use (the legacy client running) or protected stays until a later start.
            std::error_code ec;
            if (std::filesystem::remove(file, ec) && !ec) {
                context.log("heranca Drovane removida", nullptr, platform::path_to_utf8(file));
            }
        }
    });
}

void faxina_heranca_drovane(const std::filesystem::path& root) {
    faxina_heranca_drovane(root, launcher_housekeeping_context());
}

void housekeeping(const std::filesystem::path& client_root) {
    migrar_atalho_desktop();
    faxina_heranca_drovane(client_root);
}

}  // namespace veyra::selfupdate
