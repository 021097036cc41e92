# The per-user installer end to end, sourced by run.sh (which defines what is used here: the site,
# the signing certificate, the release tool, the helpers of lib.sh).
#   i  "Veyra 2 Setup.exe", made by scripts/package --installer and signed, installs silently into a
#      folder with a blank and letters outside ASCII; the files are exactly the package's plus the
#      signed uninstaller; the shortcuts point at the launcher; the installed-programs entry holds
#      what Windows shows; the installed launcher updates the game in its own folder; installed
#      again with /RUN it starts the launcher and keeps the game; a folder that cannot be written
#      is refused; the silent uninstall leaves the game's files alone and
#      nothing of the launcher.
# It runs in a Wine prefix of its own, whose desktop is a folder of the prefix: a new prefix links
# the desktop to the host's home, where the shortcut would land.

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Veyra2.Launcher'

# The installer's windows on screen (its page, and a message box over it).
installer_windows() { xdo search --onlyvisible --name 'Veyra 2' 2>/dev/null | wc -l; }

# The values of the installed-programs entry, "name=value" per line (reg export keeps the letters
# that reg query's console output turns into question marks or plain ASCII).
installed_programs_entry() {
  local file=$1
  rm -f "$file.reg"
  wine reg export "$uninstall_key" "$(windows_path "$file.reg")" /y >/dev/null 2>&1 || return 1
  python3 - "$file.reg" >"$file" <<'PY'
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-16")
for line in text.splitlines():
    m = re.match(r'^"([^"]+)"=(.*)$', line)
    if not m:
        continue
    name, value = m.groups()
    if value.startswith("dword:"):
        value = str(int(value[6:], 16))
    else:
        value = value[1:-1].replace('\\"', '"').replace("\\\\", "\\")
    print(f"{name}={value}")
PY
}

# The target and working folder a shortcut (.lnk, the shell link format) holds: the LinkInfo's
# local base path (in the Unicode field when the link has one, else the ANSI code page Wine writes
# with) and the working-folder string.
shortcut_fields() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:4] == b"\x4c\0\0\0", "not a shell link"
flags = struct.unpack_from("<I", data, 0x14)[0]
pos = 0x4C
if flags & 0x1:
    pos += 2 + struct.unpack_from("<H", data, pos)[0]
target = ""
if flags & 0x2:
    size, header = struct.unpack_from("<II", data, pos)
    base_offset = struct.unpack_from("<I", data, pos + 16)[0]
    if header >= 0x24:
        start = end = pos + struct.unpack_from("<I", data, pos + 28)[0]
        while data[end:end + 2] != b"\0\0":
            end += 2
        target = data[start:end].decode("utf-16-le")
    else:
        end = data.index(b"\0", pos + base_offset)
        target = data[pos + base_offset:end].decode("cp1252")
    pos += size
unicode = bool(flags & 0x80)
strings = {}
for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "workdir"), (0x20, "arguments"), (0x40, "icon")):
    if flags & bit:
        count = struct.unpack_from("<H", data, pos)[0]
        width = 2 if unicode else 1
        raw = data[pos + 2:pos + 2 + count * width]
        strings[name] = raw.decode("utf-16-le" if unicode else "cp1252").rstrip("\0")
        pos += 2 + count * width
print(f"target={target}")
print(f"workdir={strings.get('workdir', '')}")
PY
}

case_installer() {
  local inst=$out/installer
  local setup="$inst/Veyra 2 Setup.exe"
  rm -rf "$inst"; mkdir -p "$inst"
  "$repo/scripts/package" "$win_build" "$inst/package" --extra-ca "$ca" --zip "$inst/veyra2-windows.zip" --installer \
    --sign "$out/signing/signing.pem" --sign-key "$out/signing/signing-key.pem" >"$inst/package.out" ||
    { case_fail "packaging with the installer failed"; return 1; }
  sed 's/^/  /' "$inst/package.out" | grep 'installer'
  [[ -f $setup ]] || { case_fail "no installer beside the ZIP"; return 1; }
  signature_verifies "$setup" || { case_fail "the installer's signature does not verify"; cat "$out/verify.out"; return 1; }
  echo "  the installer's signature verifies with the local root"
  # The launcher the site offers is this one, whatever an earlier case published, so that the
  # installed launcher keeps itself; a later self-update case publishes its own again.
  "$release_tool" publish --key "$key" --client "$release_client" --site-url "$url" --out "$site" \
    --launcher "$inst/package" --launcher-version "$version" >/dev/null || { case_fail "publish failed"; return 1; }
  next_published=

  local status=0
  (
    export WINEPREFIX=$inst/prefix WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    unset MERIDAX_CLIENT_ROOT  # installed, the game lives in the launcher's folder
    wineboot -i >/dev/null 2>&1; wineserver -w
    local user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
    rm -f "$user_dir/Desktop"; mkdir -p "$user_dir/Desktop"
    local desktop_link="$user_dir/Desktop/Veyra 2.lnk"
    local menu_link="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Veyra 2.lnk"

    # A folder the player cannot write: refused, nothing written (only a read-only mount makes one
    # here, root writing through permission bits).
    local locked="$inst/Somente Leitura"
    mkdir -p "$locked"
    if ! mount --bind "$locked" "$locked" 2>/dev/null; then
      echo "  skipped the read-only folder: no bind mount can be made here"
    elif ! mount -o remount,bind,ro "$locked" 2>/dev/null || touch "$locked/probe" 2>/dev/null; then
      umount "$locked"
      echo "  skipped the read-only folder: the mount does not refuse writes"
    else
      local parts code
      read -ra parts <<<"/D=$(windows_path "$locked")\\Veyra 2"
      wine "$setup" /S "${parts[@]}" >/dev/null 2>&1; code=$?
      wineserver -w
      # With its pages, the same folder is refused on the folder page with a message: Return
      # presses "Install", and a second window of the installer opens, the message box. Wine's
      # file trace tells that message from the error of a failed copy: the probe's file was tried
      # in the folder, and the launcher's never.
      local message=0
      WINEDEBUG=+file wine "$setup" "${parts[@]}" >/dev/null 2>"$inst/page-trace.txt" &
      if wait_until '(( $(installer_windows) == 1 ))' 30; then
        sleep 1
        xdo key Return
        wait_until '(( $(installer_windows) == 2 ))' 15 && message=1
      fi
      end_wine_processes
      umount "$locked"
      [[ $code -ne 0 ]] || { case_fail "a silent install into a read-only folder succeeded"; exit 1; }
      [[ $message -eq 1 ]] || { case_fail "the folder page gave no message about the read-only folder"; exit 1; }
      grep -aqF 'Leitura\\.veyra2-write-probe-' "$inst/page-trace.txt" || { case_fail "the folder was not probed"; exit 1; }
      ! grep -aqF 'Leitura\\Veyra 2\\Veyra 2.exe' "$inst/page-trace.txt" ||
        { case_fail "the installer went on to copy into the read-only folder"; exit 1; }
      [[ -z $(ls -A "$locked") ]] || { case_fail "the refused installs wrote into the folder"; exit 1; }
      wine reg query "$uninstall_key" >/dev/null 2>&1 && { case_fail "a refused install wrote its entry"; exit 1; }
      echo "  a read-only folder is refused: silently with exit code $code, on the folder page with a message; nothing written"
    fi

    # /D= is the rest of the command line, unquoted (as a studio types it): its words are passed
    # as separate arguments, which Wine joins with single blanks.
    local games="$inst/Jogos São" dir="$inst/Jogos São/Veyra 2"
    local win_dir win_exe parts code
    mkdir -p "$games"
    win_dir="$(windows_path "$games")\\Veyra 2"
    win_exe="$win_dir\\Veyra 2.exe"
    read -ra parts <<<"/D=$win_dir"
    local started=$SECONDS
    WINEDEBUG=fixme+shell wine "$setup" /S "${parts[@]}" >"$inst/setup.out" 2>"$inst/setup-trace.txt"; code=$?
    wineserver -w
    echo "  silent install into '$win_dir': exit code $code, $((SECONDS - started)) s"
    [[ $code -eq 0 ]] || { case_fail "the silent install ended with $code"; exit 1; }
    [[ -z $(launcher_windows) ]] || { case_fail "a silent install without /RUN started the launcher"; exit 1; }

    # Exactly the package, and the uninstaller beside it, signed too.
    diff <(tree_sizes "$inst/package") <(tree_sizes "$dir" | grep -v $'^Desinstalar Veyra 2.exe\t') >"$inst/files.diff" ||
      { cat "$inst/files.diff"; case_fail "the installed files are not the package's"; exit 1; }
    signature_verifies "$dir/Desinstalar Veyra 2.exe" ||
      { cat "$out/verify.out"; case_fail "the uninstaller's signature does not verify"; exit 1; }
    echo "  installed: the package's $(tree_sizes "$inst/package" | wc -l) files and the signed uninstaller"

    local link fields
    for link in "$desktop_link" "$menu_link"; do
      [[ -f $link ]] || { case_fail "no shortcut $link"; exit 1; }
      fields=$(shortcut_fields "$link") || { case_fail "unreadable shortcut $link"; exit 1; }
      echo "  ${link#"$user_dir/"}: $(tr '\n' ' ' <<<"$fields")"
      grep -qxF "target=$win_exe" <<<"$fields" || { case_fail "the shortcut does not point at $win_exe"; exit 1; }
      grep -qxF "workdir=$win_dir" <<<"$fields" || { case_fail "the shortcut does not start in $win_dir"; exit 1; }
    done
    # Wine's shortcut keeps no property store (SetValue and Commit are stubs that answer S_OK), so
    # the identity cannot be read back here; its trace shows the installer set a value and
    # committed it on each shortcut's store.
    local set_values commits
    set_values=$(grep -c 'propertystore_SetValue' "$inst/setup-trace.txt")
    commits=$(grep -c 'propertystore_Commit' "$inst/setup-trace.txt")
    echo "  application identity: Wine's shortcut property store took $set_values values and $commits commits (not stored by Wine)"
    [[ $set_values -eq 2 && $commits -eq 2 ]] || { case_fail "the identity was not set on both shortcuts"; exit 1; }
    # What the installer hands those stores, made by the same macro and read back through propsys:
    # the key is PKEY_AppUserModel_ID and the value the window's identity.
    local app_id identity
    app_id=$(sed -n 's/.*APP_IDENTITY = "\(.*\)";.*/\1/p' "$repo/src/app/startup.hpp")
    LC_ALL=C.UTF-8 makensis -V1 -INPUTCHARSET UTF8 "-DAPP_ID=$app_id" "-DOUT_FILE=$inst/identity.exe" \
      "-DLIB=$repo/scripts/lib" "$here/identity_property.nsi" >"$inst/identity-makensis.out" ||
      { cat "$inst/identity-makensis.out"; case_fail "the identity reader was not built"; exit 1; }
    wine "$inst/identity.exe" >/dev/null 2>&1; wineserver -w
    identity=$(iconv -f UTF-16LE -t UTF-8 "$inst/identity.txt" 2>/dev/null | tr -d '\r')
    sed 's/^/  property /' <<<"$identity"
    [[ $identity == "key={9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3} 5 (0)"$'\n'"value=$app_id (0)" && $app_id == Veyra2.Launcher ]] ||
      { case_fail "the property is not PKEY_AppUserModel_ID = Veyra2.Launcher"; exit 1; }

    installed_programs_entry "$inst/entry.txt" || { case_fail "no installed-programs entry"; exit 1; }
    sed 's/^/  entry: /' "$inst/entry.txt"
    local expected_entry size_kb
    size_kb=$(find "$dir" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
    expected_entry=$(printf '%s\n' "DisplayName=Veyra 2" "DisplayVersion=$version" "Publisher=Veyra 2" \
      "DisplayIcon=\"$win_exe\",0" "InstallLocation=$win_dir" "UninstallString=\"$win_dir\\Desinstalar Veyra 2.exe\"" \
      "QuietUninstallString=\"$win_dir\\Desinstalar Veyra 2.exe\" /S" "NoModify=1" "NoRepair=1")
    local missing
    missing=$(LC_ALL=C comm -23 <(LC_ALL=C sort <<<"$expected_entry") <(LC_ALL=C sort "$inst/entry.txt"))
    [[ -z $missing ]] || { case_fail "the entry lacks: $missing"; exit 1; }
    local estimated
    estimated=$(sed -n 's/^EstimatedSize=//p' "$inst/entry.txt")
    # The size of the folder's files in KB, as Windows shows it (within 1%).
    (( estimated > 0 && (estimated - size_kb) * 100 <= size_kb && (size_kb - estimated) * 100 <= size_kb )) ||
      { case_fail "EstimatedSize $estimated KB, the folder $size_kb KB"; exit 1; }

    # The installed launcher keeps the game up to date in its own folder.
    open_launcher "$dir/Veyra 2.exe" "$inst/launcher.out" || { case_fail "the installed launcher opened no window"; exit 1; }
    tree_sizes "$release_client" >"$inst/expected.txt"
    wait_until '[[ -z "$(tree_sizes "$dir" | LC_ALL=C comm -23 "$inst/expected.txt" -)" && -f "$dir/.veyra2_cache.json" ]]' 300 ||
      { case_fail "the installed launcher did not update the game"; tail -n 5 "$dir/veyra2-launcher.log" 2>/dev/null; exit 1; }
    sleep 2
    end_wine_processes
    check_client_files "$site/updater.php" "$dir" "$site/cliente" || exit 1

    # Installed again over itself, silently with /RUN: the launcher starts at the end, the game
    # stays as it is.
    wine "$setup" /S /RUN "${parts[@]}" >/dev/null 2>&1 || { case_fail "the second install ended with $?"; exit 1; }
    wait_until '[[ -n "$(launcher_windows)" ]]' 60 || { case_fail "/RUN started no launcher"; exit 1; }
    echo "  installed again with /RUN: the launcher started"
    sleep 2
    end_wine_processes
    check_client_files "$site/updater.php" "$dir" "$site/cliente" || exit 1

    # What a launcher can leave behind: every file it keeps for itself, a self-update's leftovers.
    local name
    for name in launcher_lang.txt _update_pending.json veyra2-launcher.log .veyra2_serie.json apply.bat 'arquivo.bin.part'; do
      [[ -e "$dir/$name" ]] || echo x >"$dir/$name"
    done
    mkdir -p "$dir/_internal.old" "$dir/_launcher_update/new"
    echo x >"$dir/_internal.old/veyra2.dll"; echo x >"$dir/_launcher_update/new/Veyra 2.exe"

    # The silent uninstall, as the entry's QuietUninstallString says; it goes on from a copy of
    # itself in the temporary folder, so its end is awaited through Wine's server.
    local quiet
    quiet=$(sed -n 's/^QuietUninstallString="\(.*\)" \/S$/\1/p' "$inst/entry.txt")
    [[ -n $quiet ]] || { case_fail "no quiet uninstall command"; exit 1; }
    wine "$(winepath -u "$quiet")" /S >/dev/null 2>&1
    wineserver -w
    sleep 1
    wineserver -w
    diff <(tree_sizes "$release_client") <(tree_sizes "$dir") >"$inst/after-uninstall.diff" ||
      { cat "$inst/after-uninstall.diff"; case_fail "the folder after the uninstall is not the game's files alone"; exit 1; }
    [[ -z $(cd "$dir" && find . \( -name '.veyra2*' -o -type d -empty \) -print) ]] ||
      { case_fail "launcher state or empty folders were left"; exit 1; }
    check_client_files "$site/updater.php" "$dir" "$site/cliente" || exit 1
    [[ ! -e $desktop_link && ! -e $menu_link ]] || { case_fail "a shortcut was left"; exit 1; }
    wine reg query "$uninstall_key" >/dev/null 2>&1 && { case_fail "the installed-programs entry was left"; exit 1; }
    echo "  uninstalled: the game's $(wc -l <"$inst/expected.txt") files kept, no launcher file, shortcut or entry left"
    exit 0
  ) || status=1
  WINEPREFIX=$inst/prefix end_wine_processes
  echo "  figure: Veyra 2 Setup.exe $(stat -c %s "$setup") bytes (package ZIP $(stat -c %s "$inst/veyra2-windows.zip") bytes)"
  return "$status"
}
