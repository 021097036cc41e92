#!/usr/bin/env bash
# The packaged Windows launcher end to end under Wine, on real processes:
#   a  its window opens, and a screenshot of it matches the Linux launcher's on the same feeds
#   b  a second start ends at once and the first window is restored and raised
#   c  the client update from veyra2-devserver over HTTPS, trusting the package's cacert.pem: every
#      file's CRC-32 and SHA-256 checked, the cache written; a second start downloads nothing
#   d  a click on the play button starts "Veyra 2 Client.exe" (a stand-in that records what it
#      saw) with VEYRA2_LAUNCHER=1 in the client root, and the launcher ends
#   e  the launcher updates itself to another version through the batch swapper under Wine's cmd,
#      and the new launcher starts and clears the marker, from folders whose names cmd would act on
#   f  all of it with a launcher folder and a client root named "Jogos São Ç/..."
#   g  a package without cacert.pem trusts the system's certificate store: the dev server is
#      refused until its CA is in the machine's Root store, then the update goes through
#   s  the package's two binaries carry an Authenticode signature of a local code-signing
#      certificate (PEM, and PKCS#12 with a password from the environment); a package made without
#      one says that it is unsigned
#   h  a launcher in a folder nobody may write to (a read-only bind mount; skipped where none can
#      be made) asks the update endpoints nothing and logs in the user's own folder
#   i  "Veyra 2 Setup.exe" installs, runs and uninstalls (case_installer.sh)
#   i  display scaling at 96, 120, 144 and 192 DPI (case_scale.sh)
#
#   run.sh <windows-build> <linux-build> <windows-helpers> <out-dir>
# <windows-helpers> holds the stand-ins built by windows/ (the client, robocopy, tasklist, find).
# Needs WINEPREFIX (made) and DISPLAY (an X server of its own) from the caller. Prints one line per
# case and "windows e2e: N passed, N failed"; screenshots and logs stay in <out-dir>.
# VEYRA2_E2E_CASES, when set, names the case functions to run (for example "case_self_update").
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$here/lib.sh"
source "$here/case_installer.sh"
source "$here/case_long_path.sh"
source "$here/case_tls_fallback.sh"
source "$here/case_scale.sh"
source "$here/case_delta.sh"
set +e

win_build=$(cd "$1" && pwd)
linux_build=$(cd "$2" && pwd)
helpers=$(cd "$3" && pwd)
out=$4
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
export LANG=C.UTF-8 LC_ALL=C.UTF-8  # Wine reads the environment and paths as UTF-8

release_tool=$linux_build/tools/release/veyra2-release
devserver=$linux_build/tools/devserver/veyra2-devserver
key=$linux_build/release-dev/release_private.pem
version=$(sed -n 's/^VEYRA2_LAUNCHER_VERSION:STRING=//p' "$win_build/CMakeCache.txt")
next_version=${version:0:8}99.9  # same length: the text is replaced inside the library
[[ ${#next_version} -eq ${#version} ]] || next_version=$version

passed=0
failed=0
results=()
run_case() {
  local name=$1; shift
  if [[ -n ${VEYRA2_E2E_CASES:-} && " $VEYRA2_E2E_CASES " != *" $1 "* ]]; then return 0; fi
  local started=$SECONDS
  echo "--- case $name"
  if "$@"; then
    passed=$((passed + 1)); results+=("ok      $name ($((SECONDS - started)) s)")
  else
    failed=$((failed + 1)); results+=("FAILED  $name ($((SECONDS - started)) s)")
  fi
  end_wine_processes
}

server_pid=
read_only_mount=
cleanup() {
  end_wine_processes
  [[ -n $read_only_mount ]] && umount "$read_only_mount" 2>/dev/null
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  pkill -f "^$out/linux-package/" 2>/dev/null
}
trap cleanup EXIT

# ---- The site: the demo's feeds and client, with the stand-in as the game's executable. ----------
site=$out/site
release_client=$out/release-client
mkdir -p "$site" "$release_client"
"$devserver" --site "$site" --port 0 --port-file "$out/devserver.port" --state "$out/devserver-state" \
  >"$out/devserver.log" 2>&1 &
server_pid=$!
wait_until '[[ -s $out/devserver.port ]]' 30 || { cat "$out/devserver.log"; echo "windows e2e: the dev server did not start"; exit 1; }
url=https://127.0.0.1:$(<"$out/devserver.port")
ca=$(sed -n 's/.*; CA //p' "$out/devserver.log" | head -n 1)
/usr/bin/python3 "$repo/scripts/demo_site" "$site" "$release_client" "$url" >/dev/null
cp "$helpers/veyra2_wt_client.exe" "$release_client/Veyra 2 Client.exe"
point_launcher_at "$url"

games="$out/Jogos São Ç"
app="$games/Launcher Veyra"
client="$games/Cliente do Jogo"
source "$repo/scripts/lib/signing_certificate.sh"
make_signing_certificate "$out/signing" || { echo "windows e2e: no code-signing certificate"; exit 1; }
"$repo/scripts/package" "$win_build" "$app" --extra-ca "$ca" --zip "$out/veyra2-windows.zip" \
  --sign "$out/signing/signing.pem" --sign-key "$out/signing/signing-key.pem" >"$out/package.out" ||
  { echo "windows e2e: packaging failed"; exit 1; }
# The launcher on offer is the one being run, so it keeps itself until case e offers another.
"$release_tool" publish --key "$key" --client "$release_client" --site-url "$url" --out "$site" \
  --launcher "$app" --launcher-version "$version" >/dev/null || { echo "windows e2e: publish failed"; exit 1; }
exe="$app/Veyra 2.exe"
mkdir -p "$client"
export MERIDAX_CLIENT_ROOT
MERIDAX_CLIENT_ROOT=$(windows_path "$client")

# ---- c + f: the client update, then a second start that downloads nothing. -----------------------
case_update() {
  open_launcher "$exe" "$out/c-first.out" || { case_fail "no launcher window"; return 1; }
  local expected=$out/expected.txt
  tree_sizes "$release_client" >"$expected"
  wait_until '[[ -z "$(tree_sizes "$client" | LC_ALL=C comm -23 "$expected" -)" && -f "$client/.veyra2_cache.json" ]]' 300 ||
    { case_fail "the client never became complete"; tail -n 5 "$app/veyra2-launcher.log" 2>/dev/null; return 1; }
  sleep 2  # the cache is written once the last pass ends
  import -window "$win" "$out/windows-ready.png" 2>/dev/null
  end_wine_processes
  check_client_files "$site/updater.php" "$client" "$site/cliente" || return 1
  [[ -s "$client/.veyra2_cache.json" ]] || { case_fail "no cache written"; return 1; }
  echo "  cache: $(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$client/.veyra2_cache.json") entries"

  tree_identities "$client" | grep -v '\.veyra2_cache\.json' >"$out/before-second.txt"
  open_launcher "$exe" "$out/c-second.out" || { case_fail "no window on the second start"; return 1; }
  sleep 8
  end_wine_processes
  tree_identities "$client" | grep -v '\.veyra2_cache\.json' >"$out/after-second.txt"
  local changed
  changed=$(LC_ALL=C comm -13 "$out/before-second.txt" "$out/after-second.txt" | wc -l)
  echo "  files written by the second start: $changed"
  [[ $changed -eq 0 ]] || { case_fail "the second start wrote $changed files"; return 1; }
}

# ---- a: the window, the time to the first frame, and the screenshot beside Linux's. --------------
first_frame_ms=
case_window_and_look() {
  local started_ns now_ns
  # Wine itself up first (its server and system processes), as Windows is before a player starts
  # the launcher: the time measured is the program's, not Wine's own start.
  wineserver -p 120
  wine cmd /c exit >/dev/null 2>&1
  # Every map of the window from its first on, as the X server sees it.
  "$linux_build/tests/veyra2_x11_map_probe" 14 "Veyra 2" >"$out/a-maps.txt" &
  local map_probe=$!
  wait_until '[[ -s $out/a-maps.txt ]]' 10 || { case_fail "the map probe did not start"; return 1; }
  started_ns=$(date +%s%N)
  start_launcher "$exe" "$out/a.out"
  # The first frame: the window is viewable and holds a drawn screen, not an empty canvas.
  win=
  for _ in $(seq 600); do
    win=$(launcher_windows | head -n 1)
    if [[ -n $win ]] && import -window "$win" "$out/a-first.png" 2>/dev/null &&
       (( $(convert "$out/a-first.png" -colorspace Gray -format '%[fx:int(standard_deviation*1000)]' info:) > 20 )); then
      now_ns=$(date +%s%N)
      first_frame_ms=$(( (now_ns - started_ns) / 1000000 ))
      break
    fi
    win=
    sleep 0.05
  done
  [[ -n $win ]] || { case_fail "no drawn launcher window within 30 s"; return 1; }
  echo "  first frame on screen ${first_frame_ms} ms after starting Veyra 2.exe under Wine"
  [[ $(identify -format '%wx%h' "$out/a-first.png") == 1000x668 ]] ||
    { case_fail "the window is $(identify -format '%wx%h' "$out/a-first.png")"; return 1; }
  sleep 8  # feeds and thumbnails in, the client check done
  # Wine makes a new X window when the launcher hides and shows its window to take up the taskbar
  # style, so the window is looked up again for every use.
  win=$(launcher_windows | head -n 1)
  import -window "$win" "$out/windows.png" || { case_fail "no screenshot"; return 1; }

  # What the launcher did to its window, read from another process: the borderless window has a
  # taskbar button (WS_EX_APPWINDOW, not a tool window); the DPI awareness and the icon are shown.
  local probe
  probe=$(wine "$helpers/veyra2_wt_window_probe.exe" "Veyra 2" 2>/dev/null | tr -d '\r')
  echo "  window probe: $probe"
  [[ $probe == *"appwindow=1 toolwindow=0"* ]] || { case_fail "the window has no taskbar button style"; return 1; }
  # Wine's SHGetPropertyStoreForWindow keeps no window store, so the identity the launcher gives
  # its window (aumid) reads back as "-" here; only Windows can show it.

  # Shown once, already borderless at its place and size: the X window Wine maps for it is the
  # 1000 x 668 client area alone at ((1280 - 1000) / 2, (1024 - 668) / 3), with no frame asked of a
  # window manager (Wine gives a decorated window either motif decorations or a bigger X window).
  wait "$map_probe"
  sed 's/^/  a: /' "$out/a-maps.txt"
  local maps
  maps=$(grep -c '^map' "$out/a-maps.txt")
  [[ $maps -eq 1 ]] || { case_fail "the window was mapped $maps times"; return 1; }
  grep -Eq '^map window=0x[0-9a-f]+ x=140 y=118 width=1000 height=668 decorations=(0|-1)$' "$out/a-maps.txt" ||
    { case_fail "the first map is not borderless at (140, 118) and 1000 x 668"; return 1; }
  ! grep -q '^unmap' "$out/a-maps.txt" || { case_fail "the window was hidden again after its first show"; return 1; }

  # b: a second start restores and raises the first window, and ends at once.
  # Minimised from the Windows side, as a player would (there is no window manager to ask).
  probe=$(wine "$helpers/veyra2_wt_window_probe.exe" "Veyra 2" --minimize 2>/dev/null | tr -d '\r')
  echo "  b: before the second start: $probe"
  [[ $probe == *"iconic=1"* ]] || { case_fail "b: the window could not be minimised"; return 1; }
  local second_started=$SECONDS
  wine "$exe" >"$out/b.out" 2>&1 &
  local second=$!
  wait_until '! kill -0 '"$second"' 2>/dev/null' 20 || { case_fail "b: the second start did not end"; return 1; }
  wait "$second" || { case_fail "b: the second start ended with an error"; return 1; }
  echo "  b: the second start ended after $((SECONDS - second_started)) s"
  probe=$(wine "$helpers/veyra2_wt_window_probe.exe" "Veyra 2" 2>/dev/null | tr -d '\r')
  echo "  b: after: $probe"
  [[ $probe == *"iconic=0 visible=1 foreground=1"* ]] || { case_fail "b: the first window was not restored and raised"; return 1; }
  [[ $(launcher_windows | wc -l) -eq 1 ]] || { case_fail "b: $(launcher_windows | wc -l) launcher windows"; return 1; }
  end_wine_processes

  # The Linux launcher on the same site, feeds and client state.
  "$repo/scripts/package" "$linux_build" "$out/linux-package" --extra-ca "$ca" >/dev/null ||
    { case_fail "the Linux package failed"; return 1; }
  cp -a "$client" "$out/linux-client"
  # The Linux launcher's single-instance name is per user across the machine: a start that ends
  # at once met a Linux launcher of this user that another test has not finished closing, and is
  # tried again.
  (
    export MERIDAX_CLIENT_ROOT=$out/linux-client SDL_VIDEODRIVER=x11
    for attempt in 1 2 3 4 5 6; do
      "$out/linux-package/Veyra 2.exe" >"$out/a-linux.out" 2>&1 &
      pid=$!
      wait_until '[[ -n "$(launcher_windows)" ]] || ! kill -0 '"$pid"' 2>/dev/null' 30 || exit 1
      [[ -n "$(launcher_windows)" ]] && break
      echo "  a: the Linux launcher ended without a window (attempt $attempt), another holds its name:"
      grep -a 'Veyra2LauncherSingleton' /proc/net/unix | sed 's/^/    /' || true
      pgrep -a -f 'veyra2-launcher|Veyra 2' | grep -v -i wine | sed 's/^/    /' || true
      sleep 5
    done
    [[ -n "$(launcher_windows)" ]] || exit 1
    sleep 8
    import -window "$(launcher_windows | head -n 1)" "$out/linux.png"
    kill "$pid"; wait "$pid" 2>/dev/null
    exit 0
  ) || { case_fail "the Linux launcher opened no window"; sed 's/^/  linux launcher: /' "$out/a-linux.out"; return 1; }
  compare_screenshots "$out/windows.png" "$out/linux.png" "$out/difference.png"
}

# The share of pixels that differ by more than a tenth of the range in any channel, and the mean
# difference. Measured here: 0.76%, all of it glyph edges (the Windows build rasterises with the
# pinned FreeType, HarfBuzz and cairo, Linux with Debian's older ones) and the play button's
# animated rim. The limit, 1.5%, is twice that: a missing line of text, thumbnail or panel, or a
# shifted layout, changes far more pixels than that.
compare_screenshots() {
  local windows=$1 linux=$2 diff=$3 pixels total share rmse
  pixels=$(compare -metric AE -fuzz 10% "$windows" "$linux" "$diff" 2>&1 >/dev/null | cut -d' ' -f1)
  total=$(( 1000 * 668 ))
  share=$(python3 -c "print(f'{100 * float($pixels) / $total:.2f}')")
  rmse=$(compare -metric RMSE "$windows" "$linux" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
  echo "  a: screenshots differ in $pixels of $total pixels by more than 10% ($share%); RMSE $rmse (0..1)"
  echo "  a: $windows, $linux, the difference in $diff"
  python3 -c "import sys; sys.exit(0 if float($pixels) / $total <= ${VEYRA2_LOOK_TOLERANCE:-0.015} else 1)" ||
    { case_fail "the Windows screen differs from the Linux one in more than ${VEYRA2_LOOK_TOLERANCE:-0.015} of its pixels"; return 1; }
}

# ---- d: the play button starts the client in the client root, and the launcher ends. -------------
case_play() {
  rm -f "$client/client-started.txt"
  open_launcher "$exe" "$out/d.out" || { case_fail "no launcher window"; return 1; }
  # The play button is at (778, 601) 206 x 60 in window coordinates; a click before the client
  # check has posted ready only writes a status line, so click until the client starts.
  for _ in $(seq 60); do
    win=$(launcher_windows | head -n 1)
    xdo mousemove --window "$win" 880 630 click 1 2>/dev/null
    wait_until '[[ -s "$client/client-started.txt" ]]' 1 && break
  done
  [[ -s "$client/client-started.txt" ]] || { case_fail "the client was not started"; return 1; }
  tr -d '\r' <"$client/client-started.txt" | sed 's/^/  client saw: /'
  grep -qxF "cwd=$MERIDAX_CLIENT_ROOT" "$client/client-started.txt" ||
    { case_fail "the client's working folder is not $MERIDAX_CLIENT_ROOT"; return 1; }
  grep -qx 'VEYRA2_LAUNCHER=1' "$client/client-started.txt" || { case_fail "VEYRA2_LAUNCHER is not 1"; return 1; }
  wait_until '! kill -0 '"$wine_pid"' 2>/dev/null' 15 || { case_fail "the launcher did not end after starting the client"; return 1; }
}

# ---- e: the self-update through the batch swapper. --------------------------------------------------
# One next release is published for every folder the launcher updates itself in.
next_published=
publish_next() {
  [[ -n $next_published ]] && return 0
  [[ $next_version != "$version" ]] || { case_fail "cannot make a next version of '$version'"; return 1; }
  local next=$out/next-package
  rm -rf "$next"
  cp -a "$app" "$next"
  LC_ALL=C sed -i "s/$version/$next_version/g" "$next/_internal/veyra2.dll"
  grep -aqF "$next_version" "$next/_internal/veyra2.dll" || { case_fail "the next version was not made"; return 1; }
  echo next >"$next/_internal/assets/next-release.txt"
  "$release_tool" publish --key "$key" --client "$release_client" --site-url "$url" --out "$site" \
    --launcher "$next" --launcher-version "$next_version" >/dev/null || { case_fail "publish failed"; return 1; }
  # Wine's own tasklist, find and robocopy fall short of what the swapper needs (see
  # docs/windows.md): the stand-ins come first on PATH, and Wine must not put its own in their place.
  local tools=$out/swapper-tools
  mkdir -p "$tools"
  cp "$helpers/veyra2_wt_robocopy.exe" "$tools/robocopy.exe"
  cp "$helpers/veyra2_wt_tasklist.exe" "$tools/tasklist.exe"
  cp "$helpers/veyra2_wt_find.exe" "$tools/find.exe"
  next_published=1
}

# A copy of the packaged launcher in "$games/$1" updates itself and the new one starts there.
self_update_in() {
  local self_app="$games/$1"
  local log="$self_app/veyra2-launcher.log"
  echo "  folder: $1"
  publish_next || return 1
  rm -rf "$self_app"
  cp -a "$app" "$self_app"
  (
    export WINEPATH WINEDLLOVERRIDES="mscoree,mshtml=;robocopy.exe,tasklist.exe,find.exe=n"
    WINEPATH=$(windows_path "$out/swapper-tools")
    wine "$self_app/Veyra 2.exe" >"$out/e.out" 2>&1
  )
  local code=$?
  [[ $code -eq 0 ]] || { case_fail "$1: the old launcher ended with $code"; return 1; }
  wait_until 'grep -q "swapper: update aplicado com sucesso" "$log" 2>/dev/null' 120 ||
    { tr -d '\r' <"$log" 2>/dev/null | tail -n 20; case_fail "$1: the swapper did not finish"; return 1; }
  tr -d '\r' <"$log" | grep 'swapper:' | sed 's/^/    log: /'
  grep -aqF "$next_version" "$self_app/_internal/veyra2.dll" || { case_fail "$1: the runtime library was not swapped"; return 1; }
  [[ -f "$self_app/_internal/assets/next-release.txt" ]] || { case_fail "$1: the runtime folder was not swapped"; return 1; }
  wait_until '[[ -n "$(launcher_windows)" ]]' 60 || { case_fail "$1: the new launcher did not open"; return 1; }
  # Started by a hidden command interpreter after the old one ended, it still comes to the front.
  wait_until '[[ $(wine "$helpers/veyra2_wt_window_probe.exe" "Veyra 2" 2>/dev/null) == *"foreground=1"* ]]' 30 ||
    { case_fail "$1: the new launcher's window is not the active one"; return 1; }
  wait_until '[[ ! -e "$self_app/_update_pending.json" && ! -e "$self_app/_launcher_update" ]]' 60 ||
    { case_fail "$1: the new launcher kept the marker or the work folder"; return 1; }
  # The swapper removes the old runtime folder right after the swap; where a file of it is still
  # held a moment (Wine keeps the ended launcher's library mapped briefly), the new launcher's
  # start-up removes the leftover.
  wait_until '[[ ! -e "$self_app/_internal.old" && ! -e "$self_app/_internal.stage" ]]' 30 ||
    { case_fail "$1: the swap left folders behind"; return 1; }
  echo "    the new launcher ($next_version) runs, cleared the marker and the old runtime folder"
  end_wine_processes
  rm -rf "$self_app"
}

# Folder names that cmd would act on if a path reached its command line or a second expansion: a
# caret, which `call` doubles even between quotes; the separators , ; =; "&", parentheses and "%";
# "!" with delayed expansion; letters outside ASCII, which the ASCII batch file cannot hold.
case_self_update() {
  local name status=0
  for name in "Auto Atualização" "A^B" "a,b" "a;b" "a=b" "V & C (100%)" "!x!"; do
    self_update_in "$name" || status=1
  done
  return "$status"
}

# ---- g: no cacert.pem in the package: the system's certificate store decides. ---------------------
case_system_store() {
  local store_app="$games/Loja do Sistema" store_client="$games/Cliente da Loja"
  local fingerprint own_root=$MERIDAX_CLIENT_ROOT
  rm -rf "$store_app" "$store_client"
  cp -a "$app" "$store_app"
  rm -f "$store_app/_internal/cacert.pem"
  mkdir -p "$store_client"
  MERIDAX_CLIENT_ROOT=$(windows_path "$store_client")
  fingerprint=$(openssl x509 -in "$ca" -noout -fingerprint -sha1 | cut -d= -f2 | tr -d ':')
  local store_key="HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$fingerprint"
  local status=0
  (
    # The dev server's CA is in no store yet: nothing it serves may be taken.
    open_launcher "$store_app/Veyra 2.exe" "$out/g-untrusted.out" || { case_fail "no launcher window"; exit 1; }
    wait_until 'grep -q "checar atualizacoes" "$store_app/veyra2-launcher.log" 2>/dev/null' 60 ||
      { case_fail "no refused manifest request in the log"; exit 1; }
    tr -d '\r' <"$store_app/veyra2-launcher.log" | grep -m 1 'checar atualizacoes' | sed 's/^/  untrusted: /'
    end_wine_processes
    [[ -z $(ls -A "$store_client") ]] || { case_fail "files arrived from a server no store vouches for"; exit 1; }

    # The same CA in the machine's Root store: the update goes through.
    wine "$helpers/veyra2_wt_trust.exe" "$(windows_path "$ca")" >"$out/g-trust.out" 2>&1 ||
      { cat "$out/g-trust.out"; case_fail "the CA could not be put in the Root store"; exit 1; }
    open_launcher "$store_app/Veyra 2.exe" "$out/g-trusted.out" || { case_fail "no launcher window"; exit 1; }
    tree_sizes "$release_client" >"$out/g-expected.txt"
    wait_until '[[ -z "$(tree_sizes "$store_client" | LC_ALL=C comm -23 "$out/g-expected.txt" -)" && -f "$store_client/.veyra2_cache.json" ]]' 300 ||
      { case_fail "the client never became complete through the system's store"; exit 1; }
    end_wine_processes
    check_client_files "$site/updater.php" "$store_client" "$site/cliente" || exit 1
  ) || status=1
  end_wine_processes
  wine reg delete "$store_key" /f >/dev/null 2>&1
  MERIDAX_CLIENT_ROOT=$own_root
  return "$status"
}

# ---- s: Authenticode. -------------------------------------------------------------------------------
signature_verifies() {
  osslsigncode verify -CAfile "$out/signing/signing-root.pem" -in "$1" >"$out/verify.out" 2>&1 &&
    grep -q '^Succeeded' "$out/verify.out"
}
case_signing() {
  local binary
  grep -q '^signed ' "$out/package.out" || { case_fail "the signed package did not say so"; return 1; }
  for binary in "$exe" "$app/_internal/veyra2.dll"; do
    signature_verifies "$binary" || { case_fail "$(basename "$binary") does not verify"; cat "$out/verify.out"; return 1; }
  done
  VEYRA2_SIGN_PASSWORD=$(<"$out/signing/signing.password") "$repo/scripts/package" "$win_build" "$out/p12-package" \
    --sign "$out/signing/signing.p12" >"$out/p12-package.out" || { case_fail "packaging with PKCS#12 failed"; return 1; }
  signature_verifies "$out/p12-package/Veyra 2.exe" || { case_fail "the PKCS#12 signature does not verify"; return 1; }
  "$repo/scripts/package" "$win_build" "$out/unsigned-package" >"$out/unsigned-package.out" ||
    { case_fail "packaging without a certificate failed"; return 1; }
  grep -q '^unsigned: ' "$out/unsigned-package.out" || { case_fail "the unsigned package did not say so"; return 1; }
  ! signature_verifies "$out/unsigned-package/Veyra 2.exe" || { case_fail "an unsigned package verifies"; return 1; }
  rm -rf "$out/p12-package" "$out/unsigned-package"
}

# ---- h: a launcher folder that cannot be written. ------------------------------------------------
# Root writes through permission bits, so only a read-only mount makes such a folder here. The
# client root is the launcher's own folder, as in a packaged install. The update endpoints point at
# a listener that notes every connection: none may come.
case_read_only_folder() {
  local ro_source=$out/read-only-source ro_app="$games/Somente Leitura"
  rm -rf "$ro_source"; mkdir -p "$ro_source" "$ro_app"
  cp -a "$app/." "$ro_source/"
  if ! mount --bind "$ro_source" "$ro_app" 2>/dev/null; then
    echo "  skipped: no bind mount can be made here"; return 0
  fi
  read_only_mount=$ro_app
  if ! mount -o remount,bind,ro "$ro_app" 2>/dev/null || touch "$ro_app/probe" 2>/dev/null; then
    umount "$ro_app"; read_only_mount=
    echo "  skipped: the mount does not refuse writes"; return 0
  fi
  local users_log="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Veyra 2/veyra2-launcher.log"
  rm -f "$users_log" "$out/h-connections.txt"
  /usr/bin/python3 - "$out/h-listener.port" "$out/h-connections.txt" <<'PY' &
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(16)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
while True:
    c, _ = s.accept()
    with open(sys.argv[2], "a") as f: f.write("connection\n")
    c.close()
PY
  local listener=$! status=0
  wait_until '[[ -s $out/h-listener.port ]]' 10 || { kill "$listener"; case_fail "no listener"; return 1; }
  local listening=http://127.0.0.1:$(<"$out/h-listener.port")
  (
    unset MERIDAX_CLIENT_ROOT
    export MERIDAX_UPDATER_URL=$listening/updater.php MERIDAX_LAUNCHER_INFO=$listening/launcher.json
    export MERIDAX_ASSINATURA_URL=$listening/assinatura.json
    open_launcher "$ro_app/Veyra 2.exe" "$out/h.out" || { case_fail "no launcher window"; exit 1; }
    wait_until 'grep -q "pasta do jogo sem permissao de escrita" "$users_log" 2>/dev/null' 60 ||
      { case_fail "no line in the user's own log $users_log"; exit 1; }
    tr -d '\r' <"$users_log" | sed 's/^/  user log: /'
    sleep 8  # time for any request the launcher would still make
    [[ ! -s $out/h-connections.txt ]] ||
      { case_fail "the update endpoints were asked $(wc -l <"$out/h-connections.txt") time(s)"; exit 1; }
    echo "  no connection to the update endpoints; nothing written in the launcher's folder"
  ) || status=1
  end_wine_processes
  kill "$listener" 2>/dev/null; wait "$listener" 2>/dev/null
  umount "$ro_app" && read_only_mount=
  diff -r "$app" "$ro_source" >/dev/null || { case_fail "the read-only folder changed"; status=1; }
  return "$status"
}

run_case "c+f client update over HTTPS into '$(basename "$games")/$(basename "$client")', second start downloads nothing" case_update
run_case "a+b window, first frame, look beside Linux; second start restores the first" case_window_and_look
run_case "d+f play starts the client with VEYRA2_LAUNCHER=1 in the client root" case_play
run_case "e+f self-update through the batch swapper under cmd, from folders named A^B a,b a;b a=b 'V & C (100%)' !x! and non-ASCII" case_self_update
run_case "g+f without cacert.pem the system's Root store decides whom to trust" case_system_store
run_case "s the package's binaries are signed with Authenticode, and an unsigned package says so" case_signing
run_case "h a launcher folder nobody may write to: no update request, the log in the user's folder" case_read_only_folder
run_case "i the signed per-user installer: silent install into 'Jogos São/Veyra 2', shortcuts, entry, the installed launcher updates the game, silent uninstall keeps it" case_installer
run_case "l a client path of 300 characters and more: downloaded, checked, up to date on the next start" case_long_path
run_case "t a chain only the Root store knows: each request tried again against it, one log line" case_tls_fallback
run_case "x a delta update: a 12 MiB archive changed inside is rebuilt from its old copy, fetching under a tenth of it" case_delta
run_case "k at 96, 120, 144 and 192 DPI the window is 1000 x 668 times the scale, looks as on Linux and answers clicks" case_scale

echo "--- windows e2e cases"
printf '  %s\n' "${results[@]}"
[[ -n $first_frame_ms ]] && echo "  figure: first frame ${first_frame_ms} ms after starting Veyra 2.exe under Wine"
echo "  figure: Veyra 2.exe $(stat -c %s "$exe") bytes, veyra2.dll $(stat -c %s "$app/_internal/veyra2.dll") bytes, package ZIP $(stat -c %s "$out/veyra2-windows.zip") bytes"
echo "windows e2e: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
