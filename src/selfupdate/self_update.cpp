/*
 * Takes one launcher update from the server's answer to a started swapper script. self_update
 * builds a SelfUpdate for a packaged launcher, and run passes the package through a chain of steps
 * that stops at the first refusal. The steps share the work folder: the download writes the zip
 * there, the checks read it, and the unpacked tree and the script land beside it. A marker in the
 * launcher's folder carries the attempt count from one start to the next. Most refusals delete the
 * work folder and return false; only a started script returns true.
 */
#include "selfupdate/self_update.hpp"

#include <fstream>
#include <optional>
#include <stdexcept>

#include "base/json_text.hpp"
#include "net/endpoints.hpp"
#include "net/error_log.hpp"
#include "net/version.hpp"
#include "selfupdate/marker.hpp"
#include "selfupdate/package.hpp"
#include "selfupdate/swapper_script.hpp"
#include "update/crc_text.hpp"
#include "update/update_failure.hpp"

namespace veyra::selfupdate {

namespace {

// The system refused to start the swapper script.
class OSError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A member's value as text: nothing, null and the other empty values are "".
std::string text_of(const json::Value* value) {
    // A JSON string comes back without quotes, other values as their JSON text, so a version given
    // as the number 12 reads "12".
    if (value == nullptr || !json::truthy(*value)) return {};
    if (const std::string* text = value->if_string()) return *text;
    return json::write(*value);
}

// The batch script looks for itself as apply.bat in the work folder and stops when it is not
// there, so this name and the one in the script must change together.
std::string_view script_file_name(platform::ScriptKind kind) {
    return kind == platform::ScriptKind::Batch ? "apply.bat" : "apply.sh";
}

// Lives for a single run. It keeps a reference to the settings, which must outlive it.
class SelfUpdate {
public:
    explicit SelfUpdate(const SelfUpdateSettings& settings)
        : s_(settings),
          app_(settings.executable.parent_path()),
          running_name_(platform::path_to_utf8(settings.executable.filename())),
          work_(app_ / WORK_FOLDER),
          zip_(work_ / PACKAGE_FILE),
          new_(work_ / UNPACKED_FOLDER) {}

    bool run() {
        // Clears what an earlier swap left behind. The swapper cannot remove the folder it runs
        // from, so its work folder goes here, before the network is asked for anything.
        _rmtree_quieto(work_);
        _rmtree_quieto(app_ / "_internal.old");
        _rmtree_quieto(app_ / "_internal.stage");

        json::Value info;
        try {
            // A body that is not JSON, an empty one included, is a failed request like any other.
            info = net::http_get_json(s_.launcher_info_url, s_.options);
        } catch (const std::exception& failure) {
            log("auto-update do launcher", &failure, s_.launcher_info_url);
            return false;
        }
        // null and the other empty values offer nothing, as an object without keys does; other
        // JSON that is not an object is nobody's release information.
        if (!json::truthy(info)) info = json::Value(json::Object{});
        if (info.if_object() == nullptr) throw std::runtime_error("launcher information is not an object");
        const std::string version = text_of(info.find("version"));
        const std::string url = text_of(info.find("url"));
        const std::string zip_crc = text_of(info.find("zip_crc"));
        // Versions are compared as text for equality, with no ordering. Nothing to install also
        // means that an earlier swap has worked or its offer is gone, so the attempt count is
        // dropped.
        if (version.empty() || url.empty() || version == s_.current_version) {
            _clear_marker(app_);
            return false;
        }

        const Marker marker = _read_marker(app_);
        // The count belongs to one target version; another version starts from 0. With a limit of
        // 3, stored counts 0, 1 and 2 go ahead and are written back as 1, 2 and 3, and the next
        // start stops here.
        const std::int64_t attempts = marker.target == version ? marker.attempts : 0;
        if (attempts >= MAX_UPDATE_ATTEMPTS) {
            log("auto-update desistiu (quebra-loop)", nullptr,
                "alvo " + version + " apos " + std::to_string(attempts) + " tentativas; seguindo na " +
                    s_.current_version);
            return false;
        }

        // The order matters: the checks read the zip that download has written, and nothing is
        // unpacked before signed_for has accepted it. Each step that returns false has already
        // logged its reason and removed the work folder.
        if (!download(url) || !crc_matches(zip_crc) || !signed_for(version) || !unpack() || !has_launcher_pair())
            return false;

        // Counted before the swapper runs, because this process ends and cannot see the outcome.
        // If the swap fails, the next start finds the same version offered and the higher count;
        // if it works, the versions match and the marker is cleared. A failed download or check
        // does not count.
        _write_marker(app_, version, attempts + 1);
        const std::optional<std::filesystem::path> script = write_script();
        if (!script) return false;
        if (s_.release_mutex) s_.release_mutex();
        return start_script(*script);
    }

private:
    void log(std::string_view contexto, const std::exception* failure, std::string_view extra) const {
        if (s_.log) s_.log(contexto, failure, extra);
    }

    // Returns false so that a failing step can clean up and refuse in one statement.
    bool give_up() const {
        _rmtree_quieto(work_);
        return false;
    }

    bool download(const std::string& url) {
        try {
            // run has removed this folder, so it must exist again before the zip can be opened. A
            // partly written zip goes with the folder in give_up.
            std::filesystem::create_directories(work_);
            download_package(url, zip_, s_.options, s_.max_package_bytes);
            return true;
        } catch (const std::exception& failure) {
            log("baixar launcher (zip)", &failure, url);
            return give_up();
        }
    }

    // No network needed: a package damaged on the way is refused before the signature is fetched.
    bool crc_matches(const std::string& zip_crc) {
        // The checksum is optional in the launcher information; without it the decision rests on
        // signed_for alone.
        if (zip_crc.empty()) return true;
        // A zip that cannot be read gives no checksum and is refused like a mismatch.
        const std::optional<std::string> actual = update::crc32_of(zip_);
        if (actual && *actual == zip_crc) return true;
        log("launcher zip corrompido", nullptr, "crc esperado " + zip_crc);
        return give_up();
    }

    // Accepts the zip only when the manifest's launcher entry names exactly this version and the
    // SHA-256 of the file on disk. A missing manifest, entry or field is a refusal, while an entry
    // that is not an object throws.
    bool signed_for(const std::string& version) {
        const std::optional<json::Value> manifest = trust::carregar_assinatura(s_.envelope);
        std::string signed_version = "(nenhuma)";
        if (manifest) {
            if (const json::Value* entry = manifest->find("launcher")) {
                if (entry->if_object() == nullptr) throw std::runtime_error("the signed launcher entry is not an object");
                const json::Value* value = entry->find("version");
                const std::string* signed_text = value != nullptr ? value->if_string() : nullptr;
                if (signed_text != nullptr) {
                    signed_version = *signed_text;
                } else if (value != nullptr) {
                    // For the log only: a signed version that is not a JSON string, such as the
                    // number 12, is shown there but never matches.
                    signed_version = json::write(*value);
                }
                const json::Value* sha = entry->find("zip_sha256");
                const std::string* sha_text = sha != nullptr ? sha->if_string() : nullptr;
                // The hash comes last in the condition, so the file is read through only when the
                // version already matches.
                if (signed_text != nullptr && *signed_text == version && sha_text != nullptr &&
                    *sha_text == sha256_of(zip_))
                    return true;
            }
        }
        log("launcher zip sem assinatura valida", nullptr, "versao " + version + "; assinado " + signed_version);
        return give_up();
    }

    bool unpack() {
        try {
            unpack_zip(zip_, new_, s_.unpack_limits);
            return true;
        } catch (const std::exception& failure) {
            log("extrair launcher (zip)", &failure, platform::path_to_utf8(zip_));
            return give_up();
        }
    }

    // A package names the program "Drovane.exe" or "Veyra 2.exe"; the launcher is replaced under
    // the name it was started with, whichever that is.
    bool has_launcher_pair() {
        const std::filesystem::path wanted = new_ / s_.executable.filename();
        std::error_code ec;
        if (!std::filesystem::is_regular_file(wanted, ec)) {
            // The first of these names present in the package is copied, not moved, so the swapper
            // still finds it under its own name as well.
            for (const char* other : {"Drovane.exe", "Veyra 2.exe"}) {
                const std::filesystem::path source = new_ / other;
                if (!std::filesystem::is_regular_file(source, ec)) continue;
                const std::string renaming = std::string(other) + " -> " + running_name_;
                try_or_log(s_.log, "copiar exe do zip para o nome aberto", renaming, [&] {
                    std::filesystem::copy_file(source, wanted, std::filesystem::copy_options::overwrite_existing);
                    // Gives the copy the modification time of the packaged file instead of the
                    // time of copying.
                    std::filesystem::last_write_time(wanted, std::filesystem::last_write_time(source));
                });
                break;
            }
        }
        // Decides by what is on disk, so a copy that failed above is refused here. The swapper
        // replaces the executable and the runtime folder as a pair and needs both.
        if (std::filesystem::is_regular_file(wanted, ec) && std::filesystem::is_directory(new_ / "_internal", ec))
            return true;
        log("launcher zip sem exe/_internal", nullptr, platform::path_to_utf8(new_));
        return give_up();
    }

    std::optional<std::filesystem::path> write_script() {
        const std::filesystem::path script = work_ / platform::path_from_utf8(script_file_name(s_.script_kind));
        try {
            const std::string text = swapper_script(s_.script_kind, running_name_);
            // Binary mode keeps the line ends as swapper_script made them; text mode on Windows
            // would turn CR LF into CR CR LF.
            std::ofstream out(script, std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            // Closing flushes the buffer, so a full disk may show only now; the stream is tested
            // afterwards.
            out.close();
            if (!out) throw update::IOError("cannot write " + script.string());
            return script;
        } catch (const std::exception& failure) {
            log("escrever swapper", &failure, platform::path_to_utf8(script));
            give_up();
            return std::nullopt;
        }
    }

    bool start_script(const std::filesystem::path& script) {
        // This launcher ends now and the new one appears later, started from a hidden script:
        // the right to come to the front goes to it.
        platform::allow_next_process_foreground();
        const platform::SpawnResult started = s_.spawn(platform::script_start_request(script));
        if (started.started) return true;
        // The log function takes an exception, so the system's error text is wrapped in one
        // without being thrown.
        const OSError failure(started.error);
        log("disparar swapper", &failure, platform::path_to_utf8(script));
        return false;
    }

    // Members are initialised in this order: work_ is built from app_, and zip_ and new_ from
    // work_.
    const SelfUpdateSettings& s_;
    std::filesystem::path app_;
    std::string running_name_;
    std::filesystem::path work_;
    std::filesystem::path zip_;
    std::filesystem::path new_;
};

}  // namespace

bool self_update(const SelfUpdateSettings& settings) {
    // A launcher that does not run from a package is left alone: no folder is cleared and no
    // request sent.
    if (settings.run_kind != RunKind::Packaged) return false;
    return SelfUpdate(settings).run();
}

}  // namespace veyra::selfupdate
