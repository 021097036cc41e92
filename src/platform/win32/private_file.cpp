/*
 * Creates a file with an access list of its own, and tells whether an existing file's list lets
 * broad groups read it. The two functions share no state and report through a bool, without
 * throwing a reason. Each frees the security descriptor that the system allocated for it.
 */
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "platform/platform.hpp"
#include "platform/win32/long_path.hpp"

namespace veyra::platform {

bool create_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // Protected DACL with one entry: full access for the owner. Nothing is inherited from the
    // folder, so no other account can open the key.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return false;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // CREATE_NEW fails if the name exists, and that matters because the descriptor is applied only
    // to a file created by this call; an existing one would keep its old access list. Share mode 0
    // keeps other opens out while the bytes are written.
    HANDLE file = CreateFileW(win32::long_form(path).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const BOOL flushed = FlushFileBuffers(file);
    CloseHandle(file);
    const bool ok = wrote && flushed && written == bytes.size();
    // Reached only for the file created above, so a partly written one is removed and no existing
    // file is touched.
    if (!ok) DeleteFileW(win32::long_form(path).c_str());
    return ok;
}

bool readable_by_others(const std::filesystem::path& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        // An access list that cannot be read counts as shared.
        return true;
    }
    bool shared = dacl == nullptr;  // no DACL at all grants everyone everything
    const WELL_KNOWN_SID_TYPE broad[] = {WinWorldSid, WinAuthenticatedUserSid, WinBuiltinUsersSid};
    for (DWORD i = 0; !shared && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        // An entry that grants, say, only writing is passed over; one of these three read bits is
        // enough.
        if ((allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) == 0) continue;
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        for (const WELL_KNOWN_SID_TYPE type : broad) {
            if (IsWellKnownSid(sid, type)) shared = true;
        }
    }
    // dacl points into the descriptor, so this must come after the loop.
    LocalFree(descriptor);
    return shared;
}

}  // namespace veyra::platform
