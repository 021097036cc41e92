// The swapper: the script that installs a downloaded launcher package once the launcher has ended,
// in a Windows batch form and its POSIX twin, and the exact bytes the self-update writes to disk.
//
// Threads: any; everything here is a pure function of its arguments or a constant.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace veyra::selfupdate {

// The placeholder that stands once in each script, in the assignment of EXE.
inline constexpr std::string_view EXE_PLACEHOLDER = "__EXE__";
// The name the scripts fall back on when the running name cannot be written into them safely.
inline constexpr std::string_view DEFAULT_EXE_NAME = "Veyra 2.exe";

// The batch script run by `cmd /c`, with LF line ends; the written file has CR LF.
extern const std::string_view SWAPPER_BAT;
// Its POSIX twin run by /bin/sh.
extern const std::string_view SWAPPER_SH;

// The running name when it can stand between quotes in either script unchanged: all ASCII, no
// control character, and none of " ' % ! ^ | < >. Anything else gives DEFAULT_EXE_NAME.
std::string swapper_exe_name(std::string_view running_name);

// `text` as the batch file holds it: every line end CR LF, and every character that ASCII cannot
// hold (a UTF-8 sequence, or a stray byte that is not one) written as one "?".
std::string batch_file_text(std::string_view text);

// The script of `kind` with the placeholder replaced by swapper_exe_name(running_name); batch
// text passes through batch_file_text, POSIX text keeps its LF line ends.
std::string swapper_script(platform::ScriptKind kind, std::string_view running_name);

}  // namespace veyra::selfupdate
