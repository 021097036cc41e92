/*
 * Checks the Windows swapper as text and never runs it, so nothing here needs cmd. One group of
 * tests reads the SWAPPER_BAT template through lines_of and looks at the order of its steps, its
 * jumps and blocks, and what its lines may expand. The other group calls the functions that turn
 * the template into a finished script: the choice of a usable executable name, the conversion to
 * batch file text, and the whole result for both script kinds. The tests share no state and can
 * run in any order.
 */
#include "selfupdate/swapper_script.hpp"
#include "selfupdate/self_update.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace veyra::selfupdate {
namespace {

// The script's lines without their indentation.
std::vector<std::string> lines_of(std::string_view text) {
    // Splits at LF only and keeps blank lines as empty strings, so a position in the result is
    // also a line position in the script. A CR would stay at the end of its line and make an exact
    // comparison fail.
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        // A line of nothing but blanks gives npos here, and substr(npos) would throw, hence the
        // separate empty string.
        const auto start = line.find_first_not_of(" \t");
        lines.push_back(start == std::string::npos ? std::string() : line.substr(start));
    }
    return lines;
}

// Finds each expected line, in order, after the previous one; reports the first one missing.
void expect_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    // Lines between two expected ones are allowed, so the list need not name every line of the
    // script. Each search starts after the last match, so a line listed three times must occur at
    // least three times. With a, b, c in the script, the list a, c passes and c, a fails on a.
    std::size_t at = 0;
    for (const std::string& want : expected) {
        std::size_t found = at;
        while (found < lines.size() && lines[found] != want) ++found;
        // The assertion ends only this helper, not the calling test. As at is one past the last
        // match, it is also the number of that matched line, counted from one.
        ASSERT_LT(found, lines.size()) << "missing, or out of order after line " << at << ": " << want;
        at = found + 1;
    }
}

// The redirection stands before echo: a message ending in a digit, such as err=8, directly
// followed by >> could have that digit read as a handle number.
const std::string LOG_PREFIX = ">>\"%LOG%\" echo %date% %time%  swapper: ";

// Pins the order that makes the swap reversible: the new folder is staged beside the old one
// first, both are then exchanged by renames, and the executable comes last. Each failing step
// undoes the renames before it in reverse, then jumps to the relaunch. The old folder is deleted
// only after the success message.
TEST(SwapperBat, FollowsTheStepsInOrder) {
    // Some conditions depend on cmd's rules. "if errorlevel 8" means 8 or more, and robocopy
    // reports success with the codes below 8. find returns 1 when no process matched, which ends
    // the wait. The counters rise after a failed try: RENAME_TRIES=61 with geq allows 61 renames
    // and 60 pauses, and the copy stops after 9 tries and 8 pauses. ren_retry judges a rename by
    // the source name being gone, not by ren's exit code.
    expect_in_order(lines_of(SWAPPER_BAT), {
        // Set-up, with the two values tests may shorten at the top.
        "@echo off",
        "setlocal EnableExtensions DisableDelayedExpansion",
        "set \"WAIT_CHECKS=80\"",
        "set \"PAUSE_PINGS=2\"",
        "set \"RENAME_TRIES=61\"",
        "set \"EXE=__EXE__\"",
        "set \"WORK=_launcher_update\"",
        "set \"NEW=_launcher_update\\new\"",
        "set \"LOG=veyra2-launcher.log\"",
        // From the work folder to the launcher's, and nothing written anywhere else.
        "cd ..",
        "if not exist \"%WORK%\\apply.bat\" exit /b 1",
        LOG_PREFIX + "iniciado",
        // Step 1: wait for every process with the launcher's image name to go.
        "set /a _w=0",
        ":wait_launcher",
        "tasklist /fi \"imagename eq %EXE%\" 2>nul | find /i \"%EXE%\" >nul",
        "if errorlevel 1 goto stage",
        "set /a _w+=1",
        "if %_w% gtr %WAIT_CHECKS% (",
        LOG_PREFIX + "launcher nao fechou em 40s, abortando",
        "goto finish",
        ")",
        "ping -n %PAUSE_PINGS% 127.0.0.1 >nul",
        "goto wait_launcher",
        // Step 2: stage.
        ":stage",
        // Every rename is relative to the current folder: nothing happens outside the launcher's.
        "if not exist \"%WORK%\\apply.bat\" goto no_folder",
        "if exist \"_internal.stage\" rmdir /s /q \"_internal.stage\"",
        "robocopy \"%NEW%\\_internal\" \"_internal.stage\" /E /R:20 /W:1 /NFL /NDL /NJH /NJS /NP >nul 2>&1",
        "if errorlevel 8 (",
        LOG_PREFIX + "robocopy stage falhou err=%errorlevel%",
        "if exist \"_internal.stage\" rmdir /s /q \"_internal.stage\"",
        "goto relaunch",
        // Step 3: the package's executable and runtime library.
        "if not exist \"%NEW%\\%EXE%\" goto incomplete",
        "if not exist \"_internal.stage\\veyra2.dll\" goto incomplete",
        ":incomplete",
        LOG_PREFIX + "pacote novo incompleto, abortando",
        "if exist \"_internal.stage\" rmdir /s /q \"_internal.stage\"",
        "goto relaunch",
        // Step 4: commit, each failure with its own repair.
        "if exist \"_internal.old\" rmdir /s /q \"_internal.old\"",
        "call :ren_retry \"_internal\" \"_internal.old\"",
        "if errorlevel 1 (",
        LOG_PREFIX + "_internal travado, mantendo versao atual",
        "if exist \"_internal.stage\" rmdir /s /q \"_internal.stage\"",
        "goto relaunch",
        "call :ren_retry \"_internal.stage\" \"_internal\"",
        "if errorlevel 1 (",
        LOG_PREFIX + "novo _internal nao entrou, revertendo",
        "call :ren_retry \"_internal.old\" \"_internal\"",
        "if exist \"_internal.stage\" rmdir /s /q \"_internal.stage\"",
        "goto relaunch",
        "call :copy_retry \"%WORK%\\new\\%EXE%\" \"%EXE%\"",
        "if errorlevel 1 (",
        LOG_PREFIX + "exe travado, revertendo o par",
        "call :ren_retry \"_internal\" \"_internal.stage\"",
        "call :ren_retry \"_internal.old\" \"_internal\"",
        "if exist \"_internal.stage\" rmdir /s /q \"_internal.stage\"",
        "goto relaunch",
        "for %%F in (\"%NEW%\\*.exe\") do if /i \"%%~xF\"==\".exe\" if /i not \"%%~nxF\"==\"%EXE%\" copy /y \"%%~fF\" "
        "\"%%~nxF\" >nul 2>&1",
        // Step 5 and the relaunch; the wait's abort joins after the start.
        LOG_PREFIX + "update aplicado com sucesso",
        "if exist \"_internal.old\" rmdir /s /q \"_internal.old\"",
        ":relaunch",
        "start \"\" \".\\%EXE%\"",
        "goto finish",
        ":no_folder",
        LOG_PREFIX + "pasta do launcher inacessivel, abortando",
        ":finish",
        "endlocal",
        "exit /b 0",
        // The routines lie after the end of the main flow.
        ":ren_retry",
        "set /a _r=0",
        ":ren_retry_again",
        "ren \"%~1\" \"%~2\" >nul 2>&1",
        "if not exist \"%~1\" exit /b 0",
        "set /a _r+=1",
        "if %_r% geq %RENAME_TRIES% exit /b 1",
        "ping -n %PAUSE_PINGS% 127.0.0.1 >nul",
        "goto ren_retry_again",
        ":copy_retry",
        "set /a _c=0",
        ":copy_retry_again",
        "copy /y \"%~1\" \"%~2\" >nul 2>&1",
        "if not errorlevel 1 exit /b 0",
        "set /a _c+=1",
        "if %_c% geq 9 exit /b 1",
        "ping -n %PAUSE_PINGS% 127.0.0.1 >nul",
        "goto copy_retry_again",
    });
}

// cmd finds a missing label only when it reaches the jump, which for a repair branch means in the
// middle of a failed update. This test compares all jumps with all labels beforehand.
TEST(SwapperBat, EveryJumpHasItsLabelAndEveryBlockCloses) {
    std::set<std::string> labels;
    std::vector<std::string> targets;
    int depth = 0;
    for (const std::string& line : lines_of(SWAPPER_BAT)) {
        // A label is stored without its colon, so ":stage" matches the target of "goto stage".
        if (line.starts_with(":")) labels.insert(line.substr(1));
        for (const std::string keyword : {"goto ", "call :"}) {
            const auto at = line.find(keyword);
            // The target ends at the next space: call :ren_retry "_internal" "_internal.old" gives
            // ren_retry. Without a space, find returns npos and the oversized count makes substr
            // take the rest of the line. Only the first match of each keyword in a line is read.
            if (at != std::string::npos) targets.push_back(line.substr(at + keyword.size(), line.find(' ', at + keyword.size()) - at - keyword.size()));
        }
        // Only a parenthesis that ends a line opens a block, and only a line holding nothing else
        // closes one. The parentheses inside the for line therefore do not count.
        if (line.ends_with("(")) ++depth;
        if (line == ")") --depth;
        // A final depth of zero is not enough, because a block closed before it was opened would
        // also add up to zero.
        ASSERT_GE(depth, 0) << line;
    }
    EXPECT_EQ(depth, 0);
    // Without this, a script in which no jump was recognised would pass the loop below unchecked.
    ASSERT_FALSE(targets.empty());
    for (const std::string& target : targets) EXPECT_TRUE(labels.contains(target)) << target;
}

// The launcher's folder may be named with anything a file name can hold. No line may hand a path
// of it to cmd's parser: `call` expands its line a second time (eating "%", doubling "^"), delayed
// expansion eats "!", and some interpreters scan an expanded value again. So no variable holds a
// path: the only ones a line may expand are the launcher's own names and the script's counters.
TEST(SwapperBat, LeavesNoPathOfTheLaunchersFolderToAnyExpansion) {
    // The comparison is case-sensitive although cmd's variable names are not, so the script must
    // spell these names exactly as here.
    const std::set<std::string> allowed = {"WAIT_CHECKS", "PAUSE_PINGS", "RENAME_TRIES", "EXE", "WORK", "NEW", "LOG",
                                           "_w", "_r", "_c", "date", "time", "errorlevel"};
    for (const std::string& line : lines_of(SWAPPER_BAT)) {
        // Remarks may mention the forbidden forms, since cmd does not carry them out.
        if (line.starts_with("rem ")) continue;
        EXPECT_EQ(line.find("EnableDelayedExpansion"), std::string::npos) << line;
        EXPECT_EQ(line.find('!'), std::string::npos) << line;
        // Needs its own check because the scan below lets everything starting with "%~" pass as a
        // routine's argument.
        EXPECT_EQ(line.find("%~dp0"), std::string::npos) << line;
        EXPECT_EQ(line.find("%CD%"), std::string::npos) << line;
        // Reads the line from left to right, one percent construct at a time. Each branch leaves
        // open on the last character it has dealt with, and the search goes on after it.
        for (auto open = line.find('%'); open != std::string::npos; open = line.find('%', open + 1)) {
            if (line.compare(open, 2, "%%") == 0) {  // a for variable: %%I, %%~fF
                // Skips the modifiers up to the variable's letter: for %%~nxF, open ends on F. The
                // letter must not be one of the lower-case modifier letters.
                open = line.find_first_not_of("~fdpnx", open + 2);
                continue;
            }
            if (line.compare(open, 2, "%~") == 0) {  // a routine's own argument: %~1
                // An argument such as %~1 has no closing percent sign. Treating it as a pair would
                // join it to the next one on the line and read the text between them as a name.
                ++open;
                continue;
            }
            const auto close = line.find('%', open + 1);
            ASSERT_NE(close, std::string::npos) << line;
            const std::string name = line.substr(open + 1, close - open - 1);
            EXPECT_TRUE(allowed.contains(name)) << name << " in: " << line;
            // Continues after the closing sign, so that it is not taken for an opening one. In
            // %NEW%\%EXE% the names read are NEW and EXE, not the backslash between them.
            open = close;
        }
    }
    // The script's own names are the launcher's.
    EXPECT_NE(std::string(SWAPPER_BAT).find("set \"WORK=" + std::string(WORK_FOLDER) + "\"\n"), std::string::npos);
}

// Each message belongs to one branch, so a line in the log tells which way the script went. The
// name goes in at one place only, which the replacement of a single placeholder further down
// relies on.
TEST(SwapperBat, MessagesAndPlaceholderAppearOnce) {
    const std::string text(SWAPPER_BAT);
    auto count = [&](std::string_view what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("__EXE__"), 1U);
    for (const char* message : {"swapper: iniciado", "swapper: launcher nao fechou em 40s, abortando",
                                "swapper: robocopy stage falhou err=", "swapper: pacote novo incompleto, abortando",
                                "swapper: _internal travado, mantendo versao atual",
                                "swapper: novo _internal nao entrou, revertendo", "swapper: exe travado, revertendo o par",
                                "swapper: update aplicado com sucesso",
                                "swapper: pasta do launcher inacessivel, abortando"}) {
        EXPECT_EQ(count(message), 1U) << message;
    }
}

// A name with an unusable character is replaced as a whole by "Veyra 2.exe" instead of being
// cleaned up. It must survive double quotes in the batch file and single quotes in the shell
// script, so an apostrophe is refused even though cmd would accept it.
TEST(SwapperExeName, KeepsOnlyNamesThatStandQuotedInBothScripts) {
    struct Case {
        std::string running;
        std::string expected;
    };
    // The case with a NUL passes its length, because a plain C string would end at that byte: five
    // letters, the NUL and "2.exe" make 11. The escape \000 takes exactly three octal digits, so
    // the 2 after it is an ordinary character.
    std::vector<Case> cases = {
        {"Veyra 2.exe", "Veyra 2.exe"},
        {"Drovane.exe", "Drovane.exe"},
        {"launcher-v2 [beta] #1.exe", "launcher-v2 [beta] #1.exe"},
        // A browser's second download of the program: every use of the name is quoted.
        {"Veyra 2 (1).exe", "Veyra 2 (1).exe"},
        {"V & C.exe", "V & C.exe"},
        {"a,b;c=d.exe", "a,b;c=d.exe"},
        {"Veyra \xC3\xA9.exe", "Veyra 2.exe"},
        {"Veyra\xFF.exe", "Veyra 2.exe"},
        {"Veyra \"2\".exe", "Veyra 2.exe"},
        {"Veyra '2'.exe", "Veyra 2.exe"},
        {"Veyra\t2.exe", "Veyra 2.exe"},
        {"Veyra\n2.exe", "Veyra 2.exe"},
        {std::string("Veyra\0002.exe", 11), "Veyra 2.exe"},
        {"Veyra\x7F.exe", "Veyra 2.exe"},
        {"", "Veyra 2.exe"},
    };
    // Adds one case for each character; a percent sign, for one, is expanded by cmd even inside
    // double quotes.
    for (char special : std::string("%!^|<>")) {
        cases.push_back({std::string("Veyra ") + special + ".exe", "Veyra 2.exe"});
    }
    for (const Case& c : cases) EXPECT_EQ(swapper_exe_name(c.running), c.expected) << c.running;
}

// A well-formed UTF-8 character becomes one question mark whatever its length: two bytes for the
// accented e, four for the emoji. Bytes that form no character count singly, so \xFF and the
// cut-off \xC3 give two, and the y after them is kept. An existing CR LF must not grow a second
// CR.
TEST(SwapperBatchFileText, EndsLinesWithCrLfAndWritesQuestionMarksForNonAscii) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", "caf? ??"},
        {"\xF0\x9F\x98\x80!", "?!"},
        {"x\xFF\xC3y", "x??y"},
    };
    for (const Case& c : cases) EXPECT_EQ(batch_file_text(c.input), c.expected) << c.input;
}

// Builds the expected batch text from the template itself, so a change to the script's steps needs
// no change here.
TEST(SwapperScript, WritesTheTemplateWithTheExeNameAndThePlatformsLineEnds) {
    struct Case {
        std::string running;
        std::string exe;
    };
    const Case cases[] = {{"Drovane.exe", "Drovane.exe"}, {"Veyra \xE2\x82\xAC.exe", "Veyra 2.exe"}, {"a^b.exe", "Veyra 2.exe"},
                          {"Veyra 2 (1).exe", "Veyra 2 (1).exe"}};
    for (const Case& c : cases) {
        const std::string bat = swapper_script(platform::ScriptKind::Batch, c.running);
        std::string expected(SWAPPER_BAT);
        // The 7 is the length of the placeholder __EXE__.
        expected.replace(expected.find("__EXE__"), 7, c.exe);
        std::string bare;
        for (std::size_t i = 0; i < bat.size(); ++i) {
            const char ch = bat[i];
            ASSERT_LT(static_cast<unsigned char>(ch), 0x80U) << c.running;
            if (ch == '\n') {
                // Line ends are checked here, byte by byte, because the comparison after the loop
                // is made without any CR.
                ASSERT_TRUE(i > 0 && bat[i - 1] == '\r') << "bare LF at " << i;
            }
            if (ch != '\r') bare += ch;
        }
        EXPECT_EQ(bare, expected) << c.running;

        const std::string sh = swapper_script(platform::ScriptKind::Posix, c.running);
        // A shell does not treat CR as part of the line end, so one after the closing quote would
        // become part of the value of EXE.
        EXPECT_EQ(sh.find('\r'), std::string::npos);
        EXPECT_EQ(sh.find("__EXE__"), std::string::npos);
        // The line feeds on both sides make sure the assignment is a whole line.
        EXPECT_NE(sh.find("\nEXE='" + c.exe + "'\n"), std::string::npos) << c.running;
    }
}

}  // namespace
}  // namespace veyra::selfupdate
