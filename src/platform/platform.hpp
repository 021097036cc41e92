// The one door to the operating system. Everything outside src/platform/ reaches files, processes,
// windows of other programs and desktop integration only through these functions. Each has a POSIX
// body (posix/) and a Win32 body (win32/); both give the same observable behaviour.
//
// Threads: every function may be called from any thread unless its comment says otherwise.
// Text: all strings are UTF-8; the Win32 bodies convert to wide strings inside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veyra::platform {

// ---- Process identity and start-up ------------------------------------------------------------

// Absolute path of the running executable, symbolic links resolved.
std::filesystem::path executable_path();

// Per-monitor DPI awareness, falling back to system awareness on older systems. Never fails.
void set_dpi_awareness();

// Makes a font file usable by this process only. Failures are ignored.
void register_private_font(const std::filesystem::path& font_file);

// The weights of the desktop's own interface face that the launcher falls back on.
enum class FontWeight { Regular, Bold };

// The font file of the system's interface face in that weight (Segoe UI on Windows, the desktop's
// sans-serif face elsewhere); empty when the system names none. The file may still be missing.
std::filesystem::path ui_font_file(FontWeight weight);

// The identity under which the desktop groups the launcher's windows. Failures are ignored.
void set_app_identity(std::string_view identity);

// The identity last given to set_app_identity, empty when none was given.
std::string app_identity();

// ---- Single instance ---------------------------------------------------------------------------

// A named, process-owned object whose name exists while any process holds a handle to it and
// disappears when the last holder closes it or ends. Never inherited by child processes.
struct NamedMutex {
    std::intptr_t value = 0;
};

enum class MutexOutcome {
    Created,        // this process made the name
    AlreadyExists,  // another process holds the name; the handle is still returned
    Failed,         // the object could not be made for another reason
    Denied,         // another process holds the name under rights that refuse this one (a launcher
                    // run as administrator, seen from a normal one): taken, and no handle
};

struct NamedMutexResult {
    std::optional<NamedMutex> handle;
    MutexOutcome outcome = MutexOutcome::Failed;
};

NamedMutexResult create_named_mutex(std::string_view name);
void close_named_mutex(NamedMutex handle);

enum class FocusOutcome {
    Focused,      // such a window was restored and brought to the front
    NotFound,     // no such window
    Unavailable,  // the window system cannot be reached
};

// Finds a top-level window of the program whose identity is `identity` (see set_app_identity) and
// whose title is exactly `title`, restores it if minimised or hidden, and brings it to the front. A
// window of another program with the same title (a file manager showing a folder named so) is
// never taken: the identity is the window class on Windows (register_toolkit_window_class) and the
// WM_CLASS on X11 (apply_app_identity).
FocusOutcome focus_app_window(std::string_view identity, std::string_view title);

// Lets whichever process comes next take the foreground, which Windows otherwise refuses to a
// program started in the background (the launcher that the self-update's hidden script starts
// once this one has ended). Only a process that holds the foreground can hand it on; elsewhere
// nothing to do. Failures are ignored.
void allow_next_process_foreground();

// ---- Windows of this process -------------------------------------------------------------------

// The toolkit's native window handle (HWND on Windows, X11 Window id elsewhere).
struct NativeWindow {
    std::uintptr_t value = 0;
};

// The native handle of a window made by the toolkit (an SDL_Window*); {0} when unavailable.
NativeWindow native_window_of(void* toolkit_window);

// Applies the identity of set_app_identity to one toolkit window (an SDL_Window*) where the
// platform keeps it per window (the X11 WM_CLASS); a no-op where it is process-wide.
void apply_app_identity(void* toolkit_window);

// Makes the toolkit create its windows in a window class named after the identity of
// set_app_identity (Windows; elsewhere nothing). Called once, before the toolkit's video starts.
void register_toolkit_window_class();

enum class TaskbarOutcome {
    StyleChanged,    // the style was rewritten; the window must be hidden and shown to take it up
    AlreadyPresent,  // the window system gives such windows a taskbar button by itself
    Failed,
};

// Makes a borderless top-level window appear on the taskbar: GWL_EXSTYLE of the top-level window
// loses WS_EX_TOOLWINDOW and gains WS_EX_APPWINDOW on Windows.
TaskbarOutcome give_taskbar_button(NativeWindow window);

// The display's scale as the desktop states it (1.0 = 100 %), raw: the caller decides what is sane.
// Windows: the DPI of the window's monitor over 96 (GetDpiForWindow, else the monitor's effective
// DPI, else the system's); a null window asks for the system's. Elsewhere: GDK_SCALE, else the X
// resource Xft.dpi over 96, read once per process. Nullopt when nothing can be read.
std::optional<double> desktop_scale(NativeWindow window);

// ---- Files -------------------------------------------------------------------------------------

// A path from UTF-8 text and back: the program speaks UTF-8, Windows paths are UTF-16.
std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// How a file system tells two names apart. Two different texts may name one file, so anything
// keyed by file (one download per local file) compares names under the rule of the folder's system.
enum class NameRule {
    Exact,    // POSIX: byte for byte
    Windows,  // Win32: case folded, trailing dots and blanks dropped, device names reserved
};

// The rule of the file system the client folder lives on.
NameRule local_name_rule();

// A text that is equal for two "/"-separated relative paths (leading "/" ignored) exactly when
// `rule` makes them the same file. Pure: the Windows rule gives the same key on every system.
// Case folding covers ASCII, Latin-1, Latin Extended-A, the paired letters of Latin Extended-B and
// Latin Extended Additional, Greek and Cyrillic with its supplement. No table is the file system's
// own, which is why what reaches one file is guarded by PartFile, whatever its spelling.
std::string name_key(std::string_view relative, NameRule rule);

// Whether one path piece names a Windows device (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9,
// LPT0-9, COM and LPT with a superscript 1-3), in any case, with or without an extension and
// trailing blanks: Win32 opens the device, not a file in the folder.
bool is_device_name(std::string_view piece);

// Whether a piece could be an 8.3 short name ("INTERF~1", "PROGRA~2.DLL"): at most 8 characters
// ending in "~" and digits, and at most a 3-character extension. Such a name may reach a file that
// the manifest also names by its long name.
bool has_short_name_shape(std::string_view piece);

// Whether `rule` refuses a path piece that another rule would take as a plain name: under Windows a
// device name, a piece made only of dots and blanks (which Win32 reads as "", "." or ".."), or a
// piece shaped like a short name.
bool refused_piece(std::string_view piece, NameRule rule);

struct FileStatus {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;  // modification time, nanoseconds since the Unix epoch
};

// Size and modification time of a regular file; nullopt when it does not exist or is not a
// regular file (or cannot be examined).
std::optional<FileStatus> file_status(const std::filesystem::path& path);

// A folder whose files are examined many times over: its own path is looked up once, when it is
// opened, instead of once per file. A folder that cannot be opened still answers, through full
// paths. Any thread may call status_of at once; the object must outlive the calls.
class FolderStatusReader {
public:
    explicit FolderStatusReader(std::filesystem::path folder);
    ~FolderStatusReader();
    FolderStatusReader(const FolderStatusReader&) = delete;
    FolderStatusReader& operator=(const FolderStatusReader&) = delete;

    // What file_status(folder / relative) gives; `relative` must be a relative path.
    std::optional<FileStatus> status_of(const std::filesystem::path& relative) const;

private:
    std::filesystem::path folder_;
    int handle_ = -1;  // an open descriptor of the folder where the system has them
};

// Moves `from` over `to` in one step: readers see the old file or the new one, never a mix.
// Throws std::system_error on failure; `from` is then left in place.
void atomic_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// A download's temporary file, written by one holder at a time whatever name reaches it: another
// spelling on a file system that folds case, a Windows short name, a link. While a PartFile holds
// the file, opening it again by any name fails with PartFileBusy, and what publish() moves into
// place is the very file written through this holder. Win32 keeps one handle that shares reading
// only (no writing, no deleting) and renames through it; POSIX keeps the files held by this process
// in a set keyed by device and inode.
//
// Threads: one thread uses an object at a time; objects on different threads may run at once.
class PartFileBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PartFile {
public:
    // Opens `path` for reading and writing, creating it when missing and keeping what it holds.
    // Throws PartFileBusy when another PartFile holds that file, and std::system_error when it
    // cannot be opened (a folder under the name, no right to write).
    explicit PartFile(const std::filesystem::path& path);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // How many bytes the file holds.
    [[nodiscard]] std::uint64_t size() const { return end_; }
    // Reads up to `count` bytes from `offset`; returns how many were read (fewer only at the end).
    // Throws std::system_error.
    std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t count);
    // Adds `count` bytes at the end. Throws std::system_error; the file may then hold part of them.
    void append(const char* data, std::size_t count);
    // Drops every byte. Throws std::system_error.
    void empty();
    // Drops every byte from `size` on (a file no longer than that is left as it is). Throws
    // std::system_error.
    void cut_to(std::uint64_t size);
    // Moves the file over `target` in one step (readers see the old file or the new one) and lets
    // it go. Throws std::system_error; the file is then still held, under its own name.
    void publish(const std::filesystem::path& target);
    // Removes the file, or empties it when it cannot be removed (a folder that refuses changes,
    // another program holding it), and lets it go. Never throws.
    void discard() noexcept;

private:
    void release() noexcept;

    std::filesystem::path path_;
    std::intptr_t handle_ = -1;  // the descriptor or HANDLE, -1 once let go
    std::uint64_t end_ = 0;
    std::pair<std::uint64_t, std::uint64_t> identity_{};  // device and inode where the system keeps a set of them
};

// Every function of this part takes paths of any length: on Windows one longer than the old limit
// of 260 characters goes to the system in its extended form (win32/long_path.hpp).

// Makes `folder` and whichever folders above it are missing. Throws std::system_error when one
// cannot be made (a file under its name, no right to write).
void create_folders(const std::filesystem::path& folder);

// Removes a file. False when there was none or it could not be removed.
bool remove_file(const std::filesystem::path& path) noexcept;

// Makes `path` hold exactly `bytes`, created when missing, in place (see replace_file_contents for
// a reader that must never meet half of it). False when it cannot be written.
bool write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// A file read from its start to its end, piece after piece.
//
// Threads: one thread uses an object at a time.
class FileReader {
public:
    // Opens `path` for reading; is_open() says whether it could.
    explicit FileReader(const std::filesystem::path& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    [[nodiscard]] bool is_open() const { return handle_ != -1; }
    // Reads up to `count` bytes: how many came, 0 at the end of the file; nullopt when the read
    // failed (or the file is not open).
    std::optional<std::size_t> read(char* buffer, std::size_t count);
    // Reads up to `count` bytes from `offset` (where read() goes on from is then undefined): how
    // many came, fewer at the end of the file and 0 past it; nullopt when the read failed.
    std::optional<std::size_t> read_at(std::uint64_t offset, char* buffer, std::size_t count);

private:
    std::intptr_t handle_ = -1;  // the descriptor or HANDLE, -1 when not open
};

// The whole of a file that holds at most `max_bytes`; nullopt when it cannot be read or holds more.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

// Writes `bytes` to `path` with ".tmp" added and moves that over `path` with atomic_replace, so
// that neither a reader nor a crash ever meets a half-written file. Throws std::system_error on
// failure, the temporary file removed.
void replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` to the file (created when absent) in one write, so that lines appended by
// several threads or processes at once never interleave. False when the file cannot be written.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes);

// Creates a new file holding `bytes` that only its owner may read or write (a private key). False
// when the file already exists or cannot be written; a partly written file is removed.
bool create_private_file(const std::filesystem::path& path, std::string_view bytes);

// Whether users other than the file's owner may read it (group or others on POSIX; everyone,
// authenticated users or the users group on Windows). True when it cannot be examined.
bool readable_by_others(const std::filesystem::path& path);

// Whether the standard error stream is a terminal (for progress lines rewritten in place).
bool stderr_is_terminal();
// The user's desktop folder; nullopt when it cannot be determined.
std::optional<std::filesystem::path> desktop_dir();
// The desktop folder all users of the machine share (Windows' public desktop, where installers for
// all users put their shortcuts); nullopt where there is none (elsewhere) or it cannot be found.
std::optional<std::filesystem::path> public_desktop_dir();

// ---- Folders that cannot be written -----------------------------------------------------------

// Whether a new file can be made in `folder` now: a probe file with a name no program uses is made
// exclusively, written and removed. False for a missing folder too. Root, whom permission bits do
// not stop, still meets a read-only mount.
bool folder_accepts_writes(const std::filesystem::path& folder);

// The user's own folder for a program's state and logs, which a program installed where it may not
// write falls back on: %LOCALAPPDATA% on Windows, $XDG_STATE_HOME or ~/.local/state elsewhere;
// nullopt when the system names none. The folder may not exist yet.
std::optional<std::filesystem::path> user_state_dir();

// ---- Processes ---------------------------------------------------------------------------------

using Environment = std::vector<std::pair<std::string, std::string>>;

// A copy of this process's environment, in its order.
Environment current_environment();

// One variable of this process's environment in UTF-8, nullopt when it is not set (an empty value
// is set). Windows keeps the environment in UTF-16, so a value outside the ANSI code page (a client
// folder "Jogos São Ç" on a system whose code page lacks a letter) arrives whole.
std::optional<std::string> environment_variable(std::string_view name);

// Returns `env` with `name` set to `value`, replacing an existing entry (compared the way the
// platform compares names) or appending one.
Environment with_variable(Environment env, std::string_view name, std::string_view value);

enum class ConsoleWindow { Inherit, Hidden };

struct SpawnRequest {
    std::filesystem::path program;
    std::vector<std::string> arguments;  // not including the program itself
    std::filesystem::path working_dir;
    Environment environment;
    ConsoleWindow console = ConsoleWindow::Inherit;
};

struct SpawnResult {
    bool started = false;
    std::string error;  // the system's description when not started
};

// Starts a detached process: the caller neither waits for it nor keeps a handle, and it outlives
// the caller. The program runs directly, never through a shell.
SpawnResult spawn_detached(const SpawnRequest& request);

// The command interpreter that runs the self-update's swapper script once this process has ended:
// the Windows command interpreter with a batch file, or the POSIX shell with its twin.
enum class ScriptKind { Batch, Posix };
ScriptKind script_kind();
// The file name of the swapper script in the update's work folder: "apply.bat" or "apply.sh".
std::string_view swapper_script_name();
// How to start the interpreter on `script` hidden and detached, with this process's environment
// and the script's own folder as its current folder. The command line names the script by its
// file name alone: no character of the folders above it ever reaches an interpreter's parser.
SpawnRequest script_start_request(const std::filesystem::path& script);
// The file name, inside the runtime folder, of the shared library the packaged executable cannot
// start without.
std::string_view runtime_library_name();
// Asks the desktop to open a web address in the default browser. The address is passed as a
// single argument, never through a shell. Returns false when the request could not be made.
bool open_in_browser(const std::string& address);

// ---- System description and network settings ---------------------------------------------------

// Whether the system's certificate store is something the TLS library must be asked to read (the
// Windows store, which OpenSSL does not know) rather than files it finds by itself (elsewhere).
bool trust_store_is_native();

// When trust_store_is_native: the DER encodings of the system's root certificates that are valid
// now and trusted for server authentication, read once per call. Elsewhere: none.
std::vector<std::string> system_root_certificates();

// Whether the TLS library may read the configuration file of the folder it was built to look in:
// the system's own on POSIX; on Windows a path that no installation made and any user could create.
bool tls_library_configuration_is_trusted();

// One line naming the operating system: its name, release and version.
std::string os_description();

// Gives the memory the allocator holds free, also in the heaps of threads that have ended, back
// to the system; what is in use stays. Costs a walk over the heaps: for quiet moments only.
void return_free_memory();

// A shared library of the system's, loaded for the life of the process (never unloaded: what it
// hands out may be in use until the end), or null when it cannot be found or loaded.
void* load_library(const std::string& file_name);
// The address of the function `name` in a library from load_library, or null when it has none.
void* library_function(void* library, const char* name);

// The proxy the system's Internet settings name for `scheme` ("http" or "https"), as
// "host:port"; nullopt when none is set or the platform keeps no such settings (on POSIX the
// proxy environment variables are the system's settings and the HTTP client reads them itself).
std::optional<std::string> internet_settings_proxy(std::string_view scheme);

}  // namespace veyra::platform
