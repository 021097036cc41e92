// A stand-in for tasklist, put first on the swapper's search path in the tests: Wine 8's tasklist
// prints nothing. Understands the one form the swapper uses, /fi "imagename eq NAME", and prints a
// line per process of that image name (compared without regard to case), or the line Windows
// prints when none matches.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    std::wstring wanted;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::wstring filter = argv[i + 1];
        if (_wcsicmp(argv[i], L"/fi") == 0 && _wcsnicmp(filter.c_str(), L"imagename eq ", 13) == 0)
            wanted = filter.substr(13);
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int listed = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (!wanted.empty() && _wcsicmp(entry.szExeFile, wanted.c_str()) != 0) continue;
        if (listed++ == 0) std::wprintf(L"Image Name                     PID\n");
        std::wprintf(L"%-30ls %lu\n", entry.szExeFile, static_cast<unsigned long>(entry.th32ProcessID));
    }
    CloseHandle(snapshot);
    if (listed == 0) std::wprintf(L"INFO: No tasks are running which match the specified criteria.\n");
    return 0;
}
