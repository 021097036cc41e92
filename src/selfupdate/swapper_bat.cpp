// The batch form of the swapper, run hidden by `cmd /c` once the launcher has ended.
#include "selfupdate/swapper_script.hpp"

namespace veyra::selfupdate {

// Every failure after the wait leaves one consistent pair (the old or the new runtime folder with
// its own executable) and starts the launcher again. The script runs without a console, where
// `timeout` fails, so it pauses by sending echo requests to the loopback address.
//
// The launcher's folder may be named with any character a file name can hold, "^", "!", "%", ",",
// ";", "=", "&" and parentheses among them, and letters outside ASCII, and no path of it is ever
// parsed by cmd: neither on the command line (the launcher starts `cmd /d /v:off /c .\apply.bat`
// with this script's folder as the working folder), nor in the script, which names everything
// relative to the launcher's folder, built only from the launcher's own names (its work folder, its
// executable, its runtime folder). A path in a variable would be at the mercy of every expansion:
// `call` expands its line a second time, which eats a "%" and doubles every caret even between
// quotes, delayed expansion eats a "!", and some command interpreters (Wine's) scan the result of
// an expansion again, so that %~dp0 of a folder "100% x" comes out as "100 x". Delayed expansion
// stays off. The file is ASCII, so no code page can misread it.
//
// The script finds the launcher's folder as the parent of its working folder and checks that it is
// there, by its own file in its work folder, before its first line in the log and again before its
// first change: every rename below is relative to the current folder, which must not be any other.
const std::string_view SWAPPER_BAT = R"BAT(@echo off
setlocal EnableExtensions DisableDelayedExpansion
rem Checks of the launcher's process before giving up, and echo requests per pause (one second).
set "WAIT_CHECKS=80"
set "PAUSE_PINGS=2"
rem Attempts of each folder rename, a pause apart: about a minute. A sync client (OneDrive) keeps
rem each new file of the copied runtime folder open while it reads and uploads it, and a folder
rem with an open file in it cannot be renamed; the runtime library, tens of megabytes, takes it
rem half a minute and more on a player's upload link.
set "RENAME_TRIES=61"
set "EXE=__EXE__"
set "WORK=_launcher_update"
set "NEW=_launcher_update\new"
set "LOG=veyra2-launcher.log"
rem Started in the work folder: its parent is the launcher's folder. Started anywhere else, the
rem script stops before it writes anything.
cd ..
if not exist "%WORK%\apply.bat" exit /b 1
>>"%LOG%" echo %date% %time%  swapper: iniciado

rem Wait until no process has the launcher's image name, wherever it was started from.
set /a _w=0
:wait_launcher
tasklist /fi "imagename eq %EXE%" 2>nul | find /i "%EXE%" >nul
if errorlevel 1 goto stage
set /a _w+=1
if %_w% gtr %WAIT_CHECKS% (
    >>"%LOG%" echo %date% %time%  swapper: launcher nao fechou em 40s, abortando
    goto finish
)
ping -n %PAUSE_PINGS% 127.0.0.1 >nul
goto wait_launcher

:stage
rem The folder may have gone while the launcher was closing.
if not exist "%WORK%\apply.bat" goto no_folder
rem Copied file by file with retries rather than moved in one go: a freshly unpacked file can be
rem held open for a while (a virus scanner reading it), and a move would fail at once.
if exist "_internal.stage" rmdir /s /q "_internal.stage"
robocopy "%NEW%\_internal" "_internal.stage" /E /R:20 /W:1 /NFL /NDL /NJH /NJS /NP >nul 2>&1
rem The block is expanded as a whole once robocopy has ended, so %errorlevel% in it is robocopy's.
if errorlevel 8 (
    >>"%LOG%" echo %date% %time%  swapper: robocopy stage falhou err=%errorlevel%
    if exist "_internal.stage" rmdir /s /q "_internal.stage"
    goto relaunch
)

rem Nothing is touched unless the package holds the executable and the runtime library that the
rem executable cannot start without: veyra2.dll, where all of the program but its entry point lives.
if not exist "%NEW%\%EXE%" goto incomplete
if not exist "_internal.stage\veyra2.dll" goto incomplete
goto commit
:incomplete
>>"%LOG%" echo %date% %time%  swapper: pacote novo incompleto, abortando
if exist "_internal.stage" rmdir /s /q "_internal.stage"
goto relaunch

:commit
if exist "_internal.old" rmdir /s /q "_internal.old"
call :ren_retry "_internal" "_internal.old"
if errorlevel 1 (
    >>"%LOG%" echo %date% %time%  swapper: _internal travado, mantendo versao atual
    if exist "_internal.stage" rmdir /s /q "_internal.stage"
    goto relaunch
)
call :ren_retry "_internal.stage" "_internal"
if errorlevel 1 (
    >>"%LOG%" echo %date% %time%  swapper: novo _internal nao entrou, revertendo
    call :ren_retry "_internal.old" "_internal"
    if exist "_internal.stage" rmdir /s /q "_internal.stage"
    goto relaunch
)
call :copy_retry "%WORK%\new\%EXE%" "%EXE%"
if errorlevel 1 (
    >>"%LOG%" echo %date% %time%  swapper: exe travado, revertendo o par
    call :ren_retry "_internal" "_internal.stage"
    call :ren_retry "_internal.old" "_internal"
    if exist "_internal.stage" rmdir /s /q "_internal.stage"
    goto relaunch
)
rem Other names of the same program carry its code too; left old, a launcher started under such a
rem name would run old code over the new runtime folder. The pair is consistent already, so a
rem failure here undoes nothing.
for %%F in ("%NEW%\*.exe") do if /i "%%~xF"==".exe" if /i not "%%~nxF"=="%EXE%" copy /y "%%~fF" "%%~nxF" >nul 2>&1

>>"%LOG%" echo %date% %time%  swapper: update aplicado com sucesso
if exist "_internal.old" rmdir /s /q "_internal.old"

:relaunch
start "" ".\%EXE%"
goto finish

rem Nothing was changed, and the launcher is not started: it is not where it was.
:no_folder
>>"%LOG%" echo %date% %time%  swapper: pasta do launcher inacessivel, abortando
:finish
rem The work folder stays: removing the folder of the running script would cut it off. The
rem launcher removes it at its next start.
endlocal
exit /b 0

rem Renames the first argument to the second, both names in the current folder, judged by the
rem source being gone; RENAME_TRIES attempts, a pause between two.
:ren_retry
set /a _r=0
:ren_retry_again
ren "%~1" "%~2" >nul 2>&1
if not exist "%~1" exit /b 0
set /a _r+=1
if %_r% geq %RENAME_TRIES% exit /b 1
ping -n %PAUSE_PINGS% 127.0.0.1 >nul
goto ren_retry_again

rem Copies the first argument over the second, both relative to the current folder, judged by
rem copy's exit code; 9 attempts, a pause between two.
:copy_retry
set /a _c=0
:copy_retry_again
copy /y "%~1" "%~2" >nul 2>&1
if not errorlevel 1 exit /b 0
set /a _c+=1
if %_c% geq 9 exit /b 1
ping -n %PAUSE_PINGS% 127.0.0.1 >nul
goto copy_retry_again
)BAT";

}  // namespace veyra::selfupdate
