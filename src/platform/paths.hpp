// Where the program's own data lies and where the game folder is. Fixed at start-up.
//
// Threads: any. Values are computed once on first use and never change.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace veyra {

enum class RunKind { Packaged, Development };

// Packaged: the executable's folder holds "_internal", the runtime folder that travels with the
// program. Anything else is a development run from the build tree.
RunKind run_kind();

// The folder of the program's own code and data files ("_internal" when packaged).
const std::filesystem::path& HERE();
// HERE / "assets".
const std::filesystem::path& ASSETS();
// ASSETS / "social".
const std::filesystem::path& SOCIAL();

// ASSETS joined with the components, in order. The file need not exist.
std::filesystem::path asset(std::initializer_list<std::string_view> components);

// The game client's executable, in the game folder.
inline constexpr std::string_view CLIENT_EXE = "Veyra 2 Client.exe";

// The game folder: MERIDAX_CLIENT_ROOT when set and not empty (unchanged), else the executable's
// folder when packaged, else HERE.
std::filesystem::path client_root();

}  // namespace veyra
