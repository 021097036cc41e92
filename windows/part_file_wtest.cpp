// The download's temporary file through the Win32 body: while one PartFile holds it, no other open
// that writes or deletes gets it, by its long name, a case of its own or the short name the file
// system gives it; the rename goes through the held handle; a file that cannot be removed is
// emptied instead.
#include <windows.h>

#include <string>

#include "platform/platform.hpp"
#include "test_runner.hpp"
#include "wtest_support.hpp"

namespace veyra::wtest {
namespace {

using namespace veyra::platform;
namespace fs = std::filesystem;

// The name the file system gives `path` for programs that know only 8.3 names; empty when it keeps
// none (short names switched off on the volume).
std::wstring short_name_of(const fs::path& path) {
    const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size == 0) return {};
    std::wstring name(size, L'\0');
    const DWORD written = GetShortPathNameW(path.c_str(), name.data(), size);
    if (written == 0 || written >= size) return {};
    name.resize(written);
    return fs::path(name).filename().wstring();
}

bool busy_through(const fs::path& path) {
    try {
        PartFile second(path);
    } catch (const PartFileBusy&) {
        return true;
    } catch (const std::exception&) {
    }
    return false;
}

bool raw_write_refused(const fs::path& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(handle);
    return false;
}

void one_holder_under_every_name(Context& ctx) {
    const fs::path dir = ctx.temp_dir();
    const fs::path folder = dir / L"interface";
    fs::create_directories(folder);
    const fs::path target = folder / L"x.dll";
    const fs::path part_path = folder / L"x.dll.part";
    write_file(target, "the old file");

    const std::wstring short_folder = short_name_of(folder);
    ctx.note("the file system's short name of \"interface\": \"" + narrow(short_folder) + "\"");
    if (!ctx.check(!short_folder.empty() && short_folder != L"interface", "the volume gives the folder a short name"))
        return;
    const std::string short_piece = narrow(short_folder);
    if (has_short_name_shape(short_piece)) {
        ctx.check(refused_piece(short_piece, NameRule::Windows), "a piece of the short-name shape is refused");
    } else {
        // Wine makes its short names from a hash ("INTE~K2Q"), not "~" and a digit as Windows does.
        ctx.note("that short name has no \"~\" and digits: the spelling rule does not catch it, the held file must");
    }
    const fs::path through_short = dir / short_folder / L"x.dll.part";
    const fs::path through_case = dir / L"INTERFACE" / L"X.DLL.PART";

    {
        PartFile part(part_path);
        part.append("signed", 6);
        ctx.check(fs::exists(through_short), "the short name reaches the held file");
        ctx.check(busy_through(through_short), "a second holder through the short name is refused");
        ctx.check(busy_through(through_case), "a second holder through another case is refused");
        ctx.check(busy_through(part_path), "a second holder through the same name is refused");
        ctx.check(raw_write_refused(through_short), "any write open through the short name is refused");
        part.append(" bytes", 6);
        part.publish(target);
    }
    ctx.check(read_file(target) == "signed bytes", "the rename through the handle moved exactly the bytes written");
    ctx.check(!fs::exists(part_path), "and nothing is left under the temporary name");
    PartFile next(through_short);
    ctx.check(next.size() == 0, "once published, the name is free again, under any spelling");
    next.discard();
    ctx.check(!fs::exists(part_path), "discard removes the file");
}

void discard_empties_what_cannot_be_removed(Context& ctx) {
    const fs::path dir = ctx.temp_dir();
    const fs::path part_path = dir / L"x.dll.part";
    {
        PartFile part(part_path);
        part.append("unchecked", 9);
        // A read-only file refuses removal, and the handle still writes.
        ctx.check(SetFileAttributesW(part_path.c_str(), FILE_ATTRIBUTE_READONLY) != 0, "made read-only");
        part.discard();
    }
    ctx.check(fs::exists(part_path), "the file that cannot be removed stays");
    ctx.check(read_file(part_path).empty(), "emptied: none of its bytes can be continued");
    SetFileAttributesW(part_path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

const Register cases({
    {"part file: one holder under the long name, another case and the real short name", one_holder_under_every_name},
    {"part file: what cannot be removed is emptied", discard_empties_what_cannot_be_removed},
});

}  // namespace
}  // namespace veyra::wtest
