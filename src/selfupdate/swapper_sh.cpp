// The POSIX form of the swapper, run by /bin/sh once the launcher has ended. It follows the batch
// form step by step and writes the same messages to the same log.
#include "selfupdate/swapper_script.hpp"

namespace veyra::selfupdate {

// Tools are called by name so that the caller's PATH decides which ones run. Every name is
// quoted; EXE is single-quoted, which is why swapper_exe_name refuses names holding a quote.
const std::string_view SWAPPER_SH = R"SH(#!/bin/sh
# Checks of the launcher's process before giving up, and seconds per pause.
WAIT_CHECKS=80
PAUSE=1
set -u
EXE='__EXE__'
# UPD is this script's folder with a trailing slash, APP the launcher's folder above it. The "x"
# keeps command substitution from eating newlines at the end of a folder's name.
case "$0" in
    */*) UPD=${0%/*} ;;
    *) UPD=. ;;
esac
UPD=$(CDPATH='' cd -- "$UPD" && pwd -P && echo x) || exit 1
UPD="${UPD%?x}/"
APP=$(CDPATH='' cd -- "${UPD}.." && pwd -P && echo x) || exit 1
APP=${APP%?x}
NEW="${UPD}new"
LOG="$APP/veyra2-launcher.log"
cd -- "$APP" || exit 1

# One line in the launcher's own log, which has CR LF line ends on every system.
log() {
    printf '%s  %s\r\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$1" 2>/dev/null >>"$LOG"
}

pause() {
    sleep "$PAUSE"
}

remove_quietly() {
    rm -rf -- "$1" >/dev/null 2>&1
}

lower() {
    printf '%s' "$1" | tr 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' 'abcdefghijklmnopqrstuvwxyz'
}

# Whether a process with the image name EXE runs, wherever it was started from. The image name is
# the file name of the process's executable; one replaced or deleted since keeps its old name with
# " (deleted)" after it. Another user's executable link cannot be read, so the kernel's short name
# counts too when it can hold EXE whole (15 bytes); it is also the name of a started script.
launcher_running() {
    if readlink /proc/[0-9]*/exe 2>/dev/null | sed -e 's/ (deleted)$//' -e 's|.*/||' | grep -qxF -- "$EXE"; then
        return 0
    fi
    [ "${#EXE}" -le 15 ] && cat /proc/[0-9]*/comm 2>/dev/null | grep -qxF -- "$EXE"
}

# Starts the launcher detached from this script, with APP as its folder, and ends the script.
relaunch() {
    if command -v setsid >/dev/null 2>&1; then
        setsid "$APP/$EXE" </dev/null >/dev/null 2>&1 &
    else
        nohup "$APP/$EXE" </dev/null >/dev/null 2>&1 &
    fi
    exit 0
}

# Renames the first argument to the second; 9 attempts, a pause between two. Success is judged by
# the source being gone. As on Windows, an attempt never moves the source into an existing target.
ren_retry() {
    _r=0
    while :; do
        if [ ! -e "$2" ] && [ ! -L "$2" ]; then
            mv -f -- "$1" "$2" >/dev/null 2>&1
        fi
        if [ ! -e "$1" ] && [ ! -L "$1" ]; then
            return 0
        fi
        _r=$((_r + 1))
        if [ "$_r" -ge 9 ]; then
            return 1
        fi
        pause
    done
}

# Copies the file of the first argument over the second, keeping its mode (the execute bit). The
# copy is made beside the target and renamed over it, so the target's name never holds half a file.
copy_over() {
    if [ -d "$2" ]; then
        return 1
    fi
    _tmp="$2.swapper-tmp"
    if cp -p -- "$1" "$_tmp" >/dev/null 2>&1 && mv -f -- "$_tmp" "$2" >/dev/null 2>&1; then
        return 0
    fi
    rm -f -- "$_tmp" >/dev/null 2>&1
    return 1
}

# copy_over with 9 attempts, a pause between two.
copy_retry() {
    _c=0
    while :; do
        if copy_over "$1" "$2"; then
            return 0
        fi
        _c=$((_c + 1))
        if [ "$_c" -ge 9 ]; then
            return 1
        fi
        pause
    done
}

# A fresh copy of the new runtime folder under the staging name; up to 20 retries a pause apart,
# since a freshly unpacked file can be held open for a while. Returns the last copy's exit code.
stage_copy() {
    _s=0
    while :; do
        remove_quietly "_internal.stage"
        cp -R -P -p -- "$NEW/_internal" "_internal.stage" >/dev/null 2>&1
        _rc=$?
        if [ "$_rc" -eq 0 ]; then
            return 0
        fi
        _s=$((_s + 1))
        if [ "$_s" -gt 20 ]; then
            return "$_rc"
        fi
        pause
    done
}

log "swapper: iniciado"

_w=0
while launcher_running; do
    _w=$((_w + 1))
    if [ "$_w" -gt "$WAIT_CHECKS" ]; then
        log "swapper: launcher nao fechou em 40s, abortando"
        exit 0
    fi
    pause
done

stage_copy
_rc=$?
if [ "$_rc" -ne 0 ]; then
    log "swapper: robocopy stage falhou err=$_rc"
    remove_quietly "_internal.stage"
    relaunch
fi

# Nothing is touched unless the package holds the executable and the runtime library that the
# executable cannot start without (all of the program but its entry point lives in it).
if [ ! -f "$NEW/$EXE" ] || [ ! -f "_internal.stage/libveyra2.so" ]; then
    log "swapper: pacote novo incompleto, abortando"
    remove_quietly "_internal.stage"
    relaunch
fi

remove_quietly "_internal.old"
if ! ren_retry "_internal" "_internal.old"; then
    log "swapper: _internal travado, mantendo versao atual"
    remove_quietly "_internal.stage"
    relaunch
fi
if ! ren_retry "_internal.stage" "_internal"; then
    log "swapper: novo _internal nao entrou, revertendo"
    ren_retry "_internal.old" "_internal"
    remove_quietly "_internal.stage"
    relaunch
fi
if ! copy_retry "$NEW/$EXE" "$APP/$EXE"; then
    log "swapper: exe travado, revertendo o par"
    ren_retry "_internal" "_internal.stage"
    ren_retry "_internal.old" "_internal"
    remove_quietly "_internal.stage"
    relaunch
fi
# Other names of the same program carry its code too; left old, a launcher started under such a
# name would run old code over the new runtime folder. The pair is consistent already, so a
# failure here undoes nothing.
_exe_lower=$(lower "$EXE")
for _f in "$NEW"/*.[eE][xX][eE]; do
    if [ -f "$_f" ]; then
        _n=${_f##*/}
        if [ "$(lower "$_n")" != "$_exe_lower" ]; then
            copy_over "$_f" "$APP/$_n"
        fi
    fi
done

log "swapper: update aplicado com sucesso"
remove_quietly "_internal.old"
# The work folder stays: the script runs from it. The launcher removes it at its next start.
relaunch
)SH";

}  // namespace veyra::selfupdate
