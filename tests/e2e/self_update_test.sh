#!/usr/bin/env bash
# The launcher replaces itself, from real processes: a packaged launcher of this build finds a newer
# version announced by the dev server, downloads and checks the package that the release tool
# published and signed, writes and starts the swapper, and ends with code 0; the swapper swaps the
# runtime folder and the executable and starts the new launcher, which clears the marker and goes
# on to the client update.
launcher=$1
build=$2
source "$(dirname "$0")/lib.sh"
repo=$(cd "$(dirname "$0")/../.." && pwd)
old_version=2026-10-11.1
new_version=2026-12-01.1

work=$(mktemp -d)
app=$work/app
cleanup() {
  pkill -f "^$app/" 2>/dev/null || true
  kill "${server:-}" 2>/dev/null || true
  kill "${XVFB_PID:-}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

key=$build/release-dev/release_private.pem
[[ -f "$key" ]] || { echo "SKIP: this build trusts a release key whose private half is not here"; exit 0; }
grep -aqF "$old_version" "$build/src/libveyra2.so" || fail "this build is not version $old_version"

# The dev server first: its CA goes into the packages, its port into the published addresses.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
site=https://127.0.0.1:$port
mkdir -p "$work/site" "$work/state" "$work/client-src/data" "$work/client"
"$build/tools/devserver/veyra2-devserver" --site "$work/site" --port "$port" --state "$work/state" \
  >"$work/server.out" 2>&1 & server=$!
wait_until 'grep -q "CA " "$work/server.out"' 20 || { cat "$work/server.out"; fail "the dev server did not start"; }
ca=$(sed -n 's/.*CA \(.*\)$/\1/p' "$work/server.out" | head -1)
[[ -f "$ca" ]] || fail "the dev server named no CA file"

# The running launcher, and the next one: the same build with the version text it announces
# changed in place, as a build with the other version setting would carry it (same length).
"$repo/scripts/package" "$build" "$app" --extra-ca "$ca" >/dev/null || fail "packaging failed"
cp -a "$app" "$work/next"
LC_ALL=C sed -i "s/$old_version/$new_version/g" "$work/next/_internal/libveyra2.so"
grep -aqF "$new_version" "$work/next/_internal/libveyra2.so" || fail "the next version was not made"
echo "next" > "$work/next/_internal/assets/next-release.txt"

printf 'client file\n' > "$work/client-src/data/a.txt"
head -c 300000 /dev/urandom > "$work/client-src/data/b.bin"
"$build/tools/release/veyra2-release" publish --key "$key" --client "$work/client-src" --site-url "$site" \
  --out "$work/site" --launcher "$work/next" --launcher-version "$new_version" >/dev/null || fail "publish failed"

export MERIDAX_CLIENT_ROOT=$work/client
export MERIDAX_UPDATER_URL=$site/updater.php
export MERIDAX_LAUNCHER_INFO=$site/templates/veyra2/launcher.json
export MERIDAX_ASSINATURA_URL=$site/templates/veyra2/assinatura.json
export MERIDAX_REPORT_URL=$site/client-error-report
start_xvfb
wait_for_other_launchers

"$app/Veyra 2.exe" & first=$!
wait "$first"; code=$?
[[ $code -eq 0 ]] || fail "the old launcher ended with $code"
# From here the swapper and the launcher it starts run on their own: the work folder and the
# marker may already be gone again.

log=$app/veyra2-launcher.log
wait_until 'grep -q "swapper: update aplicado com sucesso" "$log" 2>/dev/null' 60 ||
  { cat "$log" 2>/dev/null; fail "the swapper did not finish"; }
grep -q "swapper: iniciado" "$log" || fail "no start line in the log"
grep -aqF "$new_version" "$app/_internal/libveyra2.so" || fail "the runtime library was not swapped"
[[ -f "$app/_internal/assets/next-release.txt" ]] || fail "the runtime folder was not swapped"
cmp -s "$app/Veyra 2.exe" "$work/next/Veyra 2.exe" || fail "the executable was not swapped"
[[ -x "$app/Veyra 2.exe" ]] || fail "the new executable cannot run"
[[ ! -e "$app/_internal.old" && ! -e "$app/_internal.stage" ]] || fail "the swap left folders behind"

# The new launcher starts, finds its own version announced, clears the marker and the work folder,
# and brings the client folder up to date.
wait_until '[[ -n "$(launcher_windows)" ]]' 60 || {
  tail -n 20 "$log" >&2
  echo "launchers running:" >&2; launchers_running >&2 || true
  fail "the new launcher did not open"
}
wait_until '[[ ! -e "$app/_update_pending.json" && ! -e "$app/_launcher_update" ]]' 30 ||
  fail "the new launcher kept the marker or the work folder"
# Every published file arrived and is equal; the client folder may hold more (the cache).
wait_until '[[ -z "$(diff -r -q "$work/client-src" "$work/client" 2>&1 | grep -v "^Only in $work/client:")" ]]' 60 ||
  fail "the client update did not bring the client folder in line"
if grep -E 'auto-update|launcher zip|extrair|copiar exe|escrever swapper|disparar|baixar' "$log"; then
  fail "the self-update or the client update logged a failure"
fi
echo "self-update: ok"
